// Editing through the terminal: typing into AUTOEXEC.BAT, commenting a line
// with the keypad '+' and taking the comment away with keypad '-', the
// modified marker, and Alt-Q putting the file back as it was.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/scenario.h"
#include "support/tmux.h"

namespace {

// "rem" drawn in a colour of its own: an SGR escape right before and after.
bool remColoured(const std::string &rowWithColours) {
    static const std::regex coloured("\x1b\\[[0-9;:]*mrem\x1b\\[");
    return std::regex_search(rowWithColours, coloured);
}

TEST(EditE2E, TypeCommentAndUncommentInAutoexec) {
    TMUX_REQUIRED();
    scenario::Folder drive, original;
    drive.copyFrom(scenario::sampleDrive());
    original.copyFrom(scenario::sampleDrive());

    tmux::Session session(drive.root());
    ASSERT_TRUE(session.waitFor(" autoexec.bat ")) << session.screenText();
    ASSERT_TRUE(session.waitStable());
    EXPECT_EQ(session.span(0, 33, 15), " autoexec.bat \u2550") << "not modified yet";

    session.text("X");
    ASSERT_TRUE(session.waitForSpan(1, 1, "X@ECHO OFF ")) << session.screenText();
    EXPECT_TRUE(session.waitForSpan(0, 33, " autoexec.bat\u2666"));

    // Line 4, SET TEMP=C:\TEMP: keypad '+' puts "rem " in front of it.
    session.keys({"Down", "Down", "Down", "End"});
    ASSERT_TRUE(session.waitForSpan(24, 0, "4/12 "));
    session.keys({"KP+"});
    ASSERT_TRUE(session.waitForSpan(4, 1, "rem SET TEMP=C:\\TEMP ")) << session.screenText();
    ASSERT_TRUE(session.waitStable());
    EXPECT_TRUE(remColoured(session.screenWithColours().at(4)))
        << session.screenWithColours().at(4);
    EXPECT_EQ(session.span(3, 1, 8), "PATH C:\\") << "the other rows are untouched";
    EXPECT_EQ(session.span(5, 1, 9), "SET BLAST");

    // Keypad '-' takes it away again; the cursor stays at the line's end.
    session.keys({"KP-"});
    ASSERT_TRUE(session.waitForSpan(4, 1, "SET TEMP=C:\\TEMP     ")) << session.screenText();
    ASSERT_TRUE(session.waitStable());
    EXPECT_FALSE(remColoured(session.screenWithColours().at(4)));

    // Main-keyboard '+' is a character; Backspace takes it back.
    session.text("+");
    ASSERT_TRUE(session.waitForSpan(4, 1, "SET TEMP=C:\\TEMP+ "));
    session.keys({"BSpace"});
    ASSERT_TRUE(session.waitForSpan(4, 1, "SET TEMP=C:\\TEMP  "));

    // Enter splits the line and the counter follows.
    session.keys({"Home", "Enter"});
    ASSERT_TRUE(session.waitForSpan(24, 0, "5/13 ")) << session.screenText();
    EXPECT_TRUE(session.waitForSpan(5, 1, "SET TEMP=C:\\TEMP "));
    EXPECT_EQ(session.span(4, 1, 4), "    ");

    session.keys({"M-q"});
    ASSERT_TRUE(session.waitExit()) << session.screenText();
    EXPECT_EQ(session.exitStatus(), 1);
    EXPECT_EQ(drive.read("AUTOEXEC.BAT"), original.read("AUTOEXEC.BAT"));
    EXPECT_EQ(drive.list(), original.list());
}

}  // namespace
