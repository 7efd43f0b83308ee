// The exit sequence: the last screen (banner in its box, report below,
// "Insufficient memory" where it stays readable), the start-up cursor and
// mode given back, and a second entry doing nothing.
#include <gtest/gtest.h>

#include <string>

#include "editor/editor.h"
#include "files/files.h"
#include "frame/frame.h"
#include "platform/host/headless/headless.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "support/keys.h"
#include "support/scenario.h"

namespace {

// Drives the editor on the headless host until it exits, then checks what it leaves behind: screen
// cells, cursor, video mode, teletype output and the files in the folder. SetUp writes two small
// files, and a test then starts the run, types into one or both where it needs changes, and leaves
// by a key, a failed allocation or a hang-up. An idle handler answers the exit questions, so it
// has to be installed before the key that raises them. Tests that need another cursor shape or
// video mode reset the host and set it before starting, because the run reads its start-up state
// then.
class Exit : public scenario::Test {
protected:
    void SetUp() override
    {
        scenario::Test::SetUp();
        folder.write("CONFIG.SYS", scenario::dosLines({"FILES=30"}));
        folder.write("AUTOEXEC.BAT", scenario::dosLines({"@ECHO OFF"}));
    }

    void answerYes()
    {
        // The handler returns false until the question is on the screen, and it stays installed,
        // so one call answers the question for every changed file.
        headless::onIdle([] {
            if (scenario::screenSpan(4, 32, 15) != " Save Changes? ") return false;
            headless::pushKey(keys::ENTER);
            return true;
        });
    }
};

TEST_F(Exit, TheBannerIsCentredInItsBoxAndTheReportBelowIt)
{
    ASSERT_TRUE(start());
    type("x");
    // F2 leaves AUTOEXEC.BAT for CONFIG.SYS, so both files are changed and the report gets two
    // lines.
    press({keys::F2});
    type("y");
    answerYes();
    press({keys::ESC});
    ASSERT_TRUE(headless::exited());

    EXPECT_EQ(headless::cellChar(2, 7), BOX_TOP_LEFT);
    EXPECT_EQ(headless::cellChar(2, 70), BOX_TOP_RIGHT);
    EXPECT_EQ(headless::cellChar(13, 7), BOX_BOTTOM_LEFT);
    EXPECT_EQ(headless::cellChar(13, 70), BOX_BOTTOM_RIGHT);
    EXPECT_EQ(headless::cellAttr(2, 7), display.normalAttribute);
    // Length 0 marks a blank row, whose column entry is not used. Columns count from the screen's
    // left edge: 22 characters start at (80 - 22) / 2 = 29.
    const int lengths[10] = {22, 22, 7, 32, 0, 57, 56, 44, 0, 37};
    const int columns[10] = {29, 29, 36, 24, 8, 12, 12, 18, 8, 21};
    for (int k = 0; k < 10; k++) {
        SCOPED_TRACE(k + 1);
        // Columns 8 to 69 lie between the box sides at 7 and 70, and rows 3 to 12 between its top
        // and bottom.
        std::string inside = scenario::screenSpan(3 + k, 8, 62);
        size_t first = inside.find_first_not_of(' ');
        if (lengths[k] == 0) {
            EXPECT_EQ(first, std::string::npos);
            continue;
        }
        size_t last = inside.find_last_not_of(' ');
        EXPECT_EQ((int)first + 8, columns[k]);
        EXPECT_EQ((int)(last - first + 1), lengths[k]);
        // Without the cast, a signed char of 0x80 or more would be negative and pass the test.
        for (char c : inside) EXPECT_LT((uint8_t)c, 0x80) << "bit 7 cleared";
        EXPECT_EQ(headless::cellAttr(3 + k, columns[k]), display.normalAttribute);
    }
    EXPECT_NE(scenario::screenSpan(3, 8, 62).find("BOOTPAD"), std::string::npos);
    EXPECT_EQ(scenario::screenSpan(0, 0, 80), std::string(80, ' '));
    EXPECT_EQ(headless::cellAttr(0, 0), 0x07) << "the screen is cleared to grey on black";

    // Both kept files, in table order, from row 15; the cursor below them.
    EXPECT_EQ(scenario::screenSpan(15, 0, 41), "Changes were saved to ==> c:\\config.sys  ");
    EXPECT_EQ(scenario::screenSpan(16, 0, 41), "Changes were saved to ==> c:\\autoexec.bat");
    // The row is in the high byte and the column in the low one: row 17, column 0.
    EXPECT_EQ(headless::cursorPosition(), 17 << 8);
    EXPECT_EQ(headless::cursorShape(), 0x0607);
}

TEST_F(Exit, WithNothingKeptTheCursorStandsAtRow15WithTheStartUpShape)
{
    headless::reset();
    headless::setStartFolder(folder.root());
    // Differs from the 0x0607 of the test above, so a fixed shape written at exit would fail here.
    headless::setStartCursorShape(0x0B0C);
    ASSERT_TRUE(headless::start(nullptr));
    press({keys::INS, keys::ALT_Q});
    ASSERT_TRUE(headless::exited());
    // Row 15 is where the first report line would go; with two lines the cursor moves on to row
    // 17.
    EXPECT_EQ(headless::cursorPosition(), 15 << 8);
    EXPECT_EQ(headless::cursorShape(), 0x0B0C);
    EXPECT_EQ(headless::teletypeOutput(), "");
    EXPECT_EQ(headless::videoModeWord(), 0x5003) << "mode 3 is not set again";
    EXPECT_EQ(editor.textBase, nullptr) << "the buffers are released";
    EXPECT_EQ(fileSet.openFileTable, (FarBlock)0);
}

TEST_F(Exit, InsufficientMemoryStaysReadableWithTheBanner)
{
    ASSERT_TRUE(start());
    // Set after the start, so start-up gets its memory and the next load is what fails.
    headless::failAllocationsFrom(1);
    press({keys::F4});  // win.ini, a new file: the table cannot grow
    ASSERT_TRUE(headless::exited());
    EXPECT_EQ(frame.outOfMemory, 1);
    std::string screen = headless::screenText();
    size_t at = screen.find("Insufficient memory");
    ASSERT_NE(at, std::string::npos);
    // Each row of the text is 80 cells and a line end, 81 characters: offset 1300 is row 16,
    // column 4.
    int row = (int)(at / 81), column = (int)(at % 81);
    EXPECT_TRUE(row < 2 || row > 13 || column + 19 <= 7) << "not under the box, row " << row;
    EXPECT_EQ(headless::cellChar(2, 7), BOX_TOP_LEFT);
    EXPECT_EQ(folder.read("CONFIG.SYS"), scenario::dosLines({"FILES=30"}));
}

// A hang-up answers the question on the screen No and asks nothing more.
TEST_F(Exit, AHangUpAtTheQuestionsGivesEveryFileBack)
{
    ASSERT_TRUE(start());
    type("x");
    press({keys::F2});
    type("y");
    int asked = 0;
    headless::onIdle([&asked] {
        if (scenario::screenSpan(4, 32, 15) != " Save Changes? ") return false;
        // Both files are changed, so a run that went on asking would count 2.
        asked++;
        headless::hangUp();
        return true;
    });
    press({keys::ESC});
    ASSERT_TRUE(headless::exited());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(folder.read("CONFIG.SYS"), scenario::dosLines({"FILES=30"}));
    // F2 had already written the "x" to this file, so its old bytes can only come from giving it
    // back.
    EXPECT_EQ(folder.read("AUTOEXEC.BAT"), scenario::dosLines({"@ECHO OFF"}));
}

TEST_F(Exit, ANarrowStartUpModeIsGivenBackWithTheReportAlone)
{
    headless::reset();
    headless::setStartFolder(folder.root());
    headless::setStartVideoMode(0x2801);  // 40 columns: the run uses mode 2
    ASSERT_TRUE(headless::start(nullptr));
    type("x");
    answerYes();
    press({keys::ESC});
    ASSERT_TRUE(headless::exited());
    EXPECT_EQ(headless::videoModeWord() & 0xFF, 1);
    // This line is 41 characters, one more than a 40 column row holds, so it is looked for in the
    // teletype output.
    EXPECT_NE(headless::teletypeOutput().find("Changes were saved to ==> c:\\autoexec.bat"),
              std::string::npos);
}

TEST_F(Exit, ASecondEntryDoesNothing)
{
    ASSERT_TRUE(start());
    type("x");
    answerYes();
    press({keys::ESC});
    ASSERT_TRUE(headless::exited());
    std::string screen = headless::screenText(), report = headless::teletypeOutput();
    // Called directly after a finished exit; a second pass would add the report to the output
    // again.
    exitSequence(EXIT_LEFT);
    EXPECT_EQ(headless::screenText(), screen);
    EXPECT_EQ(headless::teletypeOutput(), report);
}

}  // namespace
