// The Yes/No message box: where every piece of the " Save Changes? " box
// lands, its shadow in colour and in monochrome, its keys, and the screen
// and cursor given back when it closes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/headless/headless.h"
#include "screen/screen.h"
#include "support/keys.h"
#include "support/scenario.h"

namespace {

// Fixture for tests that open the Yes/No box. messageBox does not return until the box is
// answered, so its keys have to come from an idle handler installed beforehand; ask() wraps that
// up and leaves the first drawn screen in drawn.
class MessageBox : public scenario::Test {
protected:
    void SetUp() override
    {
        scenario::Test::SetUp();
        // Lines of 78 characters fill the editor's text columns, 1 to 78, from edge to edge.
        folder.write("CONFIG.SYS", scenario::dosLines({std::string(78, 'c'), std::string(78, 'd')}));
        folder.write("AUTOEXEC.BAT", scenario::dosLines({std::string(78, 'a')}));
    }

    // Opens the box, keeps the screen as drawn at its first poll, then
    // feeds the keys.
    int ask(std::vector<uint16_t> keyList, const char *message = "config.sys")
    {
        drawn.clear();
        // The empty drawn string doubles as the "not asked yet" flag, so ask() clears it first.
        // The screen is copied before any key is queued and therefore shows the box with its
        // opening focus. Later polls return false and feed nothing more.
        headless::onIdle([this, keyList] {
            if (!drawn.empty()) return false;
            drawn = headless::screenText();
            for (uint16_t key : keyList) headless::pushKey(key);
            return true;
        });
        // The numbers are left column, top row, width and height. The frame's far edges lie at 25
        // + 30 = 55 and 4 + 6 = 10, so the box covers 31 columns and 7 rows, and 29 columns are
        // left inside it.
        return messageBox(" Save Changes? ", message, 25, 4, 30, 6);
    }

    std::string drawn;
};

TEST_F(MessageBox, SaveChangesBoxGeometry)
{
    ASSERT_TRUE(start());
    std::vector<std::string> cells, attrs;
    headless::onIdle([&] {
        if (!cells.empty()) return false;
        for (int row = 0; row < 25; row++) {
            cells.push_back(headless::rowText(row));
            attrs.push_back(headless::rowAttrs(row));
        }
        headless::pushKey(keys::ENTER);
        return true;
    });
    messageBox(" Save Changes? ", "config.sys", 25, 4, 30, 6);
    // Stops here if the idle handler did not run, since everything below indexes cells and attrs
    // by row.
    ASSERT_EQ(cells.size(), 25u);

    // The casts matter: box characters lie above 0x7F, and where char is signed they would compare
    // as negative numbers.
    EXPECT_EQ((uint8_t)cells[4][25], BOX_TOP_LEFT);
    EXPECT_EQ((uint8_t)cells[4][55], BOX_TOP_RIGHT);
    EXPECT_EQ((uint8_t)cells[10][25], BOX_BOTTOM_LEFT);
    EXPECT_EQ((uint8_t)cells[10][55], BOX_BOTTOM_RIGHT);
    EXPECT_EQ((uint8_t)cells[10][40], BOX_HORIZONTAL);
    EXPECT_EQ((uint8_t)cells[7][25], BOX_VERTICAL);
    EXPECT_EQ((uint8_t)attrs[4][25], display.dialogFrameAttribute);
    EXPECT_EQ(cells[4].substr(32, 15), " Save Changes? ") << "odd title placed as if one longer";
    EXPECT_EQ((uint8_t)attrs[4][33], display.dialogTitleAttribute);
    EXPECT_EQ(cells[5].substr(35, 10), "config.sys") << "centred: 25 + (30 - 10) / 2";
    EXPECT_EQ((uint8_t)attrs[5][35], display.dialogTextAttribute);
    EXPECT_EQ(cells[7].substr(32, 17), "Esc=No, Enter=Yes");
    // The Yes button takes columns 34 to 38, with the arrow characters 0x10 and 0x11 marking the
    // focus. Its shadow is therefore expected beside it at 34 + 5 = 39 and, one column to the
    // right, from 35 on the row below.
    EXPECT_EQ(cells[8].substr(34, 5), "\x10Yes\x11") << "Yes focused";
    EXPECT_EQ((uint8_t)attrs[8][34], display.focusedButtonAttribute);
    EXPECT_EQ(cells[8].substr(41, 6), "  No  ");
    EXPECT_EQ((uint8_t)attrs[8][41], display.buttonAttribute);
    EXPECT_EQ((uint8_t)cells[9][35], 0xDF) << "button shadow below";
    EXPECT_EQ((uint8_t)cells[8][39], 0xDC) << "button shadow beside";
    // Masking with 0xF0 keeps the dialog's background and turns the foreground black, so the
    // half-block shadow blends into the box body.
    EXPECT_EQ((uint8_t)attrs[9][35], display.dialogAttribute & 0xF0);
    EXPECT_EQ((uint8_t)attrs[6][30], display.dialogAttribute) << "the body";
    // Shadow: columns 56 and 57 on rows 5 to 10, row 11 from 26 to 57; the
    // characters under it stay, darkened.
    for (int row = 5; row <= 10; row++)
        for (int column : {56, 57}) EXPECT_EQ((uint8_t)attrs[row][column], 0x08) << row << "," << column;
    for (int column = 26; column <= 57; column++) EXPECT_EQ((uint8_t)attrs[11][column], 0x08) << column;
    // These three cells bound the shadow: it starts one column right of the frame's left edge and
    // one row below its top, and it ends at column 57.
    EXPECT_NE((uint8_t)attrs[11][25], 0x08);
    EXPECT_NE((uint8_t)attrs[4][56], 0x08);
    EXPECT_NE((uint8_t)attrs[11][58], 0x08);
}

TEST_F(MessageBox, KeysMoveTheFocusAndEnterOrEscAnswer)
{
    ASSERT_TRUE(start());
    using keys::ENTER, keys::ESC, keys::TAB, keys::LEFT, keys::RIGHT;
    // The answer is 1 for Yes and 0 for No or Esc. In {TAB, RIGHT, ENTER} the focus goes from Yes
    // to No, wraps back to Yes and gives 1; Left does not wrap, so {LEFT, ENTER} also gives 1.
    struct Case {
        const char *name;
        std::vector<uint16_t> keys;
        int answer;
    };
    const Case cases[] = {
        {"Enter at once", {ENTER}, 1},
        {"Esc", {ESC}, 0},
        {"Esc on No", {TAB, ESC}, 0},
        {"Tab then Enter", {TAB, ENTER}, 0},
        {"Right then Enter", {RIGHT, ENTER}, 0},
        {"Left on Yes stays", {LEFT, ENTER}, 1},
        {"Right on No wraps to Yes", {TAB, RIGHT, ENTER}, 1},
        {"Left from No", {TAB, LEFT, ENTER}, 1},
        {"ignored keys", {keys::ch('n'), keys::BACKSPACE, keys::UP, keys::DOWN, keys::F1, ENTER}, 1},
        {"Ctrl-Enter is Enter", {keys::CTRL_ENTER}, 1},
    };
    // The cases share one running program, so they also show that each new box opens with the
    // focus on Yes, whatever the one before it ended on.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ask(c.keys), c.answer);
    }
}

TEST_F(MessageBox, TheHintFollowsTheFocus)
{
    ASSERT_TRUE(start());
    std::vector<std::string> hints;
    // Each poll records the screen before it queues a single key, so the first entry shows the box
    // as opened and the second shows it redrawn after Tab. The bar joins the hint and the No
    // button into one string to compare.
    headless::onIdle([&] {
        hints.push_back(scenario::screenSpan(7, 32, 17) + "|" + scenario::screenSpan(8, 41, 6));
        if (hints.size() == 1) headless::pushKey(keys::TAB);
        else headless::pushKey(keys::ESC);
        return true;
    });
    messageBox(" Save Changes? ", "config.sys", 25, 4, 30, 6);
    ASSERT_EQ(hints.size(), 2u);
    EXPECT_EQ(hints[0], "Esc=No, Enter=Yes|  No  ");
    // The blank after "Enter=No" matters: the shorter hint has to wipe the s left over from
    // "Enter=Yes".
    EXPECT_EQ(hints[1], "Esc=No, Enter=No |\x10 No \x11");
}

TEST_F(MessageBox, TheScreenAndCursorComeBackAsTheyWere)
{
    ASSERT_TRUE(start());
    setCursorPosition(3, 7);
    setCursorShape(0x0D0E);
    std::string before = headless::screenText();
    std::string attrsBefore;
    for (int row = 0; row < 25; row++) attrsBefore += headless::rowAttrs(row);
    ask({keys::ESC});
    // Without this check the comparisons below would also pass if the box had drawn nothing at
    // all.
    EXPECT_NE(drawn, before);
    EXPECT_EQ(headless::screenText(), before);
    std::string attrsAfter;
    for (int row = 0; row < 25; row++) attrsAfter += headless::rowAttrs(row);
    EXPECT_EQ(attrsAfter, attrsBefore);
    // The position is packed with the row in the high byte and the column in the low byte, so row
    // 3, column 7 reads 0x0307.
    EXPECT_EQ(headless::cursorPosition(), 0x0307);
    EXPECT_EQ(headless::cursorShape(), 0x0D0E);
    EXPECT_EQ(display.dialogScreenCopy, (FarBlock)0) << "the copy is given back";
}

TEST_F(MessageBox, MonochromeShadowIsAShadeCharacter)
{
    // The start is spelled out here because the video mode has to be set after the reset and
    // before headless::start.
    headless::reset();
    headless::setStartFolder(folder.root());
    headless::setStartVideoMode(0x5007);
    ASSERT_TRUE(headless::start(nullptr));
    ask({keys::ENTER});
    std::vector<std::string> rows;
    size_t at = 0;
    // Cuts the saved screen at its newlines. If the last row has none, find returns npos and
    // substr simply takes the rest.
    for (int row = 0; row < 25; row++) {
        size_t end = drawn.find('\n', at);
        rows.push_back(drawn.substr(at, end - at));
        at = end + 1;
    }
    // The shadow is looked for in the characters here, not in the attributes as in the colour
    // test. It is one column wide, so it ends at 56 instead of 57.
    EXPECT_EQ((uint8_t)rows[5][56], 0xB0);
    EXPECT_NE((uint8_t)rows[5][57], 0xB0) << "one column only in monochrome";
    EXPECT_EQ((uint8_t)rows[11][26], 0xB0);
    EXPECT_EQ((uint8_t)rows[11][56], 0xB0);
}

TEST_F(MessageBox, AMessageWiderThanTheBoxStaysInsideIt)
{
    ASSERT_TRUE(start());
    std::string longName(60, 'n');
    ask({keys::ENTER}, longName.c_str());
    // screenText gives 80 characters and a newline for each row, so row 5 starts at 5 * 81 = 405.
    std::string row5 = drawn.substr(5 * 81, 80);
    EXPECT_EQ((uint8_t)row5[25], BOX_VERTICAL);
    EXPECT_EQ((uint8_t)row5[55], BOX_VERTICAL);
    // Of the 60 letters only 29 fit, in columns 26 to 54 between the two frame columns.
    EXPECT_EQ(row5.substr(26, 29), std::string(29, 'n'));
}

}  // namespace
