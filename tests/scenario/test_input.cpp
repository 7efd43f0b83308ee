// The line input field: its keys, the bound of the buffer, the sideways
// scroll inside its width, and the prompt on the key-bar row.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/host/headless/headless.h"
#include "screen/screen.h"
#include "support/keys.h"
#include "support/scenario.h"

namespace {

using namespace keys;

class Input : public scenario::Test {
protected:
    // The program is started before each test so that the field is drawn on a live screen. A
    // failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        scenario::Test::SetUp();
        folder.write("AUTOEXEC.BAT", scenario::dosLines({"@ECHO OFF"}));
        ASSERT_TRUE(start());
    }

    // Queues the keys first, then lets editLine read them, so the list must end with a key that
    // leaves the field. The default field covers columns 26 to 64. As the table below shows, Enter
    // gives 1, Esc 0, and Tab or Down 2.
    int edit(const std::string &initial, std::vector<uint16_t> keyList, int maxLength = 81,
             int row = 4, int column = 26, int width = 39)
    {
        // Clearing the buffer ends the copied text with a zero byte and removes what an earlier
        // call left. The initial text must be shorter than 100 bytes.
        std::memset(text, 0, sizeof text);
        std::memcpy(text, initial.data(), initial.size());
        for (uint16_t key : keyList) headless::pushKey(key);
        return editLine(text, maxLength, row, column, width);
    }

    char text[100];
};

TEST_F(Input, Keys)
{
    struct Case {
        const char *name;
        std::string initial;
        std::vector<uint16_t> keys;
        int result;
        std::string text;
        int cursor;  // column after the last key, field at 26
    };
    // Editing starts with the cursor after the last character. For "abc", Left moves it from 3 to
    // 2 and Backspace removes the "b", which leaves "ac" with the cursor at 1, column 27.
    const Case cases[] = {
        {"empty: moves and deletes do nothing", "", {LEFT, BACKSPACE, DEL, RIGHT, HOME, ENTER}, 1, "", 26},
        {"typing into an empty text", "", {ch('a'), ENTER}, 1, "a", 27},
        {"Backspace at the first character", "abc", {HOME, BACKSPACE, ENTER}, 1, "abc", 26},
        {"Del at the first character", "abc", {HOME, DEL, ENTER}, 1, "bc", 26},
        {"Del after the last character", "abc", {DEL, ENTER}, 1, "abc", 29},
        {"Backspace in the middle", "abc", {LEFT, BACKSPACE, ENTER}, 1, "ac", 27},
        {"insert at the start", "abc", {HOME, ch('x'), ENTER}, 1, "xabc", 27},
        {"Right stops after the end", "ab", {HOME, RIGHT, RIGHT, RIGHT, ch('!'), ENTER}, 1, "ab!", 29},
        {"End", "abc", {HOME, END, ch('d'), ENTER}, 1, "abcd", 30},
        {"control and high characters are ignored", "", {0x1E01, 0x00C8, 0x0080, ch('z'), ENTER}, 1, "z", 27},
        {"DEL character 127 is typeable", "", {0x0E7F, ENTER}, 1, "\x7F", 27},
        {"Esc keeps the changed text", "abc", {ch('d'), ESC}, 0, "abcd", 30},
        {"Tab", "abc", {TAB}, 2, "abc", 29},
        {"Down", "abc", {DOWN}, 2, "abc", 29},
        {"Ctrl-Enter", "abc", {CTRL_ENTER}, 1, "abc", 29},
        {"other extended keys", "abc", {UP, PGUP, PGDN, INS, F1, ENTER}, 1, "abc", 29},
        {"grey keys with 224", "abc", {0x47E0, 0x53E0, ENTER}, 1, "bc", 26},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(edit(c.initial, c.keys), c.result);
        EXPECT_EQ(std::string(text), c.text);
        EXPECT_EQ(scenario::cursorScreenRow(), 4);
        EXPECT_EQ(scenario::cursorScreenColumn(), c.cursor);
        EXPECT_EQ(scenario::screenSpan(4, 26, (int)c.text.size()), c.text);
        // An empty text has no character cell whose colour could be checked.
        if (!c.text.empty()) {
            EXPECT_EQ((int)headless::cellAttr(4, 26), 0x07);
        }
        EXPECT_EQ(headless::cursorShape(), display.insertCursorShape);
    }
}

TEST_F(Input, DeleteWipesTheOldLastCharacter)
{
    edit("abcdef", {HOME, DEL, DEL, ENTER});
    // Two deletions shorten the text from six characters to four, so the old "ef" in columns 30
    // and 31 must be blanked.
    EXPECT_EQ(scenario::screenSpan(4, 26, 7), "cdef   ");
}

TEST_F(Input, AFullFieldIgnoresFurtherCharacters)
{
    // A maxLength of 4 counts the closing zero byte, so "abc" is already full. Both the "d" at the
    // end and the "e" at the start are dropped, and no character is pushed out.
    EXPECT_EQ(edit("abc", {ch('d'), HOME, ch('e'), ENTER}, 4), 1);
    EXPECT_STREQ(text, "abc");
    std::vector<uint16_t> many(90, ch('k'));
    many.push_back(ENTER);
    edit("", many, 81);
    EXPECT_EQ(std::strlen(text), 80u) << "at most maxLength - 1 characters";
}

TEST_F(Input, ALongTextScrollsInsideTheFieldWidth)
{
    std::string sixty;
    // Neighbouring characters differ, so a view that is off by one column does not match.
    for (int i = 0; i < 60; i++) sixty += (char)('A' + i % 26);
    std::string before = headless::rowText(4);
    edit(sixty, {ENTER});
    // The cursor after the end shows in the last column of the field.
    EXPECT_EQ(scenario::cursorScreenColumn(), 26 + 38);
    // The cursor is at 60 and takes the last of 39 columns, so the view starts at 60 - 38 = 22 and
    // shows characters 22 to 59.
    EXPECT_EQ(scenario::screenSpan(4, 26, 38), sixty.substr(22, 38));
    EXPECT_EQ(scenario::screenSpan(4, 65, 15), before.substr(65, 15)) << "nothing past the field";
    EXPECT_EQ(scenario::screenSpan(4, 0, 26), before.substr(0, 26));

    edit(sixty, {HOME, ENTER});
    EXPECT_EQ(scenario::cursorScreenColumn(), 26);
    EXPECT_EQ(scenario::screenSpan(4, 26, 39), sixty.substr(0, 39));

    std::vector<uint16_t> walk = {HOME};
    // From the start, 45 steps right pass the edge at 38, so the view starts at 45 - 38 = 7.
    for (int i = 0; i < 45; i++) walk.push_back(RIGHT);
    walk.push_back(ENTER);
    edit(sixty, walk);
    EXPECT_EQ(scenario::cursorScreenColumn(), 26 + 38);
    EXPECT_EQ(scenario::screenSpan(4, 26, 39), sixty.substr(7, 39));
    EXPECT_EQ(scenario::screenSpan(4, 65, 15), before.substr(65, 15));
}

TEST_F(Input, PromptLineUsesRow24AfterTheLabel)
{
    char name[81] = "";
    headless::pushText("abc\n");
    EXPECT_EQ(promptLine("Save as:", name, 81), 1);
    EXPECT_STREQ(name, "abc");
    // The label takes 8 columns and a space, so the field starts at column 9 and the cursor ends
    // at 9 + 3 = 12.
    EXPECT_EQ(scenario::screenSpan(24, 0, 12), "Save as: abc");
    EXPECT_EQ(scenario::cursorScreenRow(), 24);
    EXPECT_EQ(scenario::cursorScreenColumn(), 12);
    // The prompt must leave the window above it blank.
    for (int row = 1; row <= 22; row++) EXPECT_EQ(scenario::windowRow(row), std::string(78, ' '));

    // 80 characters fit the buffer; the field scrolls within columns 9 to 79.
    char longName[81] = "";
    std::vector<uint16_t> keyList(80, ch('q'));
    keyList.push_back(ENTER);
    for (uint16_t key : keyList) headless::pushKey(key);
    EXPECT_EQ(promptLine("Save as:", longName, 81), 1);
    EXPECT_EQ(std::strlen(longName), 80u);
    // With 80 characters in a field of 71 columns the text has scrolled, and the cursor rests in
    // the screen's last column.
    EXPECT_EQ(scenario::cursorScreenColumn(), 79);
}

}  // namespace
