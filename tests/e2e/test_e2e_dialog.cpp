// The Windows files and the Open File dialog through a real terminal, on a
// copy of the sample drive: F4 finds C:\WINDOWS by itself, F3 walks into
// WINDOWS, applies a pattern and opens SYSTEM.INI from the file pane, and
// F3 with Esc leaves the screen as it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "support/scenario.h"
#include "support/tmux.h"

namespace {

class DialogE2E : public ::testing::Test {
protected:
    void SetUp() override {
        TMUX_REQUIRED();
        drive.copyFrom(scenario::sampleDrive());
    }
    scenario::Folder drive;
};

// Polls until the screen no longer holds the text.
bool waitGone(tmux::Session &session, const std::string &text) {
    for (int i = 0; i < 100; i++) {
        if (session.screenText().find(text) == std::string::npos) return true;
        usleep(50 * 1000);
    }
    return false;
}

TEST_F(DialogE2E, F4ThenF3IntoWindowsForSystemIniThenF3Esc) {
    tmux::Session session(drive.root());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor(" autoexec.bat ")) << session.screenText();

    session.keys({"F4"});
    ASSERT_TRUE(session.waitFor(" win.ini ")) << session.screenText();
    EXPECT_TRUE(session.waitForSpan(1, 1, "[windows]"));
    EXPECT_EQ(session.screenText().find("Can't find Windows"), std::string::npos);

    session.keys({"F3"});
    ASSERT_TRUE(session.waitFor(" Open File ")) << session.screenText();
    EXPECT_TRUE(session.waitForSpan(4, 10, "Enter filename: *.*"));
    EXPECT_TRUE(session.waitForSpan(6, 30, "C:\\ ")) << session.screenText();

    // To the directory pane, down from CDROM past DOS, TEMP and UTILS to
    // WINDOWS, and in.
    session.keys({"Tab", "Tab", "Down", "Down", "Down", "Down", "Enter"});
    ASSERT_TRUE(session.waitForSpan(6, 30, "C:\\WINDOWS")) << session.screenText();
    EXPECT_TRUE(session.waitForSpan(8, 31, " ..  "));
    EXPECT_TRUE(session.waitForSpan(8, 51, " progman.exe")) << session.screenText();
    EXPECT_TRUE(session.waitForSpan(9, 51, " system.ini"));
    EXPECT_TRUE(session.waitForSpan(10, 51, " win.com"));
    EXPECT_TRUE(session.waitForSpan(11, 51, " win.ini"));

    // Round to the field, the pattern applied, then the file pane.
    session.keys({"Tab", "Tab", "Tab", "Tab", "BSpace", "BSpace", "BSpace"});
    session.text("*.ini");
    session.keys({"Enter"});
    ASSERT_TRUE(session.waitForSpan(4, 26, "*.ini ")) << session.screenText();
    // SYSTEM.INI sorts first: down to WIN.INI and back up to it.
    session.keys({"Tab", "Tab", "Tab", "Down", "Up", "Enter"});
    ASSERT_TRUE(session.waitFor(" system.ini ")) << session.screenText();
    EXPECT_TRUE(session.waitForSpan(1, 1, "[boot]"));
    EXPECT_TRUE(session.waitForSpan(2, 1, "shell=progman.exe"));
    ASSERT_TRUE(session.waitStable());

    std::vector<std::string> before = session.screenWithColours();
    session.keys({"F3"});
    ASSERT_TRUE(session.waitFor(" Open File ")) << session.screenText();
    EXPECT_TRUE(session.waitForSpan(4, 26, "*.ini")) << "the field as the last opening left it";
    session.keys({"Escape"});
    ASSERT_TRUE(waitGone(session, " Open File ")) << session.screenText();
    ASSERT_TRUE(session.waitStable());
    EXPECT_EQ(session.screenWithColours(), before) << session.screenText();

    session.keys({"M-q"});
    ASSERT_TRUE(session.waitExit()) << session.screenText();
    EXPECT_EQ(session.exitStatus(), 1);
    EXPECT_EQ(session.errorOutput(), "");
}

}  // namespace
