// The terminal program end to end on a copy of the sample drive: the start-up
// screen, F2 and F1, the ways out with their status, and a terminal too
// small to hold the screen.
#include <gtest/gtest.h>

#include <string>

#include "support/scenario.h"
#include "support/tmux.h"

namespace {

class SpineE2E : public ::testing::Test {
protected:
    void SetUp() override {
        TMUX_REQUIRED();
        drive.copyFrom(scenario::sampleDrive());
        original.copyFrom(scenario::sampleDrive());
    }
    void expectDriveUnchanged() {
        EXPECT_EQ(drive.list(), original.list()) << "no snapshot or backup left behind";
        for (const char *file : {"AUTOEXEC.BAT", "CONFIG.SYS", "WINDOWS/WIN.INI"})
            EXPECT_EQ(drive.read(file), original.read(file)) << file;
    }
    scenario::Folder drive, original;
};

TEST_F(SpineE2E, StartupScreenThenF2F1AndAltQ) {
    tmux::Session session(drive.root());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor(" autoexec.bat ")) << session.screenText();
    ASSERT_TRUE(session.waitStable());

    EXPECT_EQ(session.span(0, 0, 1), "\u2552");
    EXPECT_EQ(session.span(0, 79, 1), "\u2555");
    EXPECT_EQ(session.span(0, 30, 20), "\u2550\u2550\u2550 autoexec.bat \u2550\u2550\u2550");
    EXPECT_EQ(session.span(1, 0, 11), "\u2502@ECHO OFF ");
    EXPECT_EQ(session.span(1, 79, 1), "\u2502");
    EXPECT_EQ(session.span(12, 1, 4), "WIN ");
    EXPECT_EQ(session.span(23, 0, 2), "\u2558\u2550");
    EXPECT_EQ(session.span(24, 0, 80),
              "1/12      F1 AutoExec F2 Config F3 Open F4 Win F5 Sys F6 Next Esc Exit AltQ Quit");

    session.keys({"F2"});
    ASSERT_TRUE(session.waitForSpan(0, 34, " config.sys ")) << session.screenText();
    EXPECT_TRUE(session.waitForSpan(1, 1, "DEVICE=C:\\DOS\\HIMEM.SYS "));
    EXPECT_TRUE(session.waitForSpan(24, 0, "1/10 "));
    // Tab and trailing blanks were cleaned on the way in.
    EXPECT_EQ(session.span(7, 1, 11), "BUFFERS=20 ");

    session.keys({"F1"});
    ASSERT_TRUE(session.waitForSpan(0, 33, " autoexec.bat ")) << session.screenText();
    EXPECT_TRUE(session.waitForSpan(11, 1, "   LH C:\\DOS\\SHARE.EXE "));

    session.keys({"M-q"});
    ASSERT_TRUE(session.waitExit()) << session.screenText();
    EXPECT_EQ(session.exitStatus(), 1);
    EXPECT_EQ(session.errorOutput(), "");
    expectDriveUnchanged();
}

TEST_F(SpineE2E, EscWithoutChangesLeavesWithStatus1) {
    tmux::Session session(drive.root());
    ASSERT_TRUE(session.waitFor(" autoexec.bat ")) << session.screenText();
    session.keys({"Down", "End", "Escape"});
    ASSERT_TRUE(session.waitExit()) << session.screenText();
    EXPECT_EQ(session.exitStatus(), 1);
    expectDriveUnchanged();
}

TEST_F(SpineE2E, FileNamedOnTheCommandLine) {
    tmux::Options options;
    options.arguments = {"WINDOWS\\SYSTEM.INI"};
    tmux::Session session(drive.root(), options);
    ASSERT_TRUE(session.waitFor(" SYSTEM.INI ")) << session.screenText();
    EXPECT_EQ(session.span(1, 1, 7), "[boot] ");
    EXPECT_EQ(session.span(24, 0, 5), "1/22 ");
    session.keys({"M-q"});
    ASSERT_TRUE(session.waitExit());
    EXPECT_EQ(session.exitStatus(), 1);
    expectDriveUnchanged();
}

TEST_F(SpineE2E, TooSmallTerminalSaysWhatItNeeds) {
    tmux::Options options;
    options.columns = 60;
    options.rows = 20;
    tmux::Session session(drive.root(), options);
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitExit()) << session.screenText();
    EXPECT_NE(session.exitStatus(), 0);
    std::string message = session.errorOutput();
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message.find('\n'), message.size() - 1) << "one line: " << message;
    for (const char *size : {"80", "25", "60", "20"})
        EXPECT_NE(message.find(size), std::string::npos) << size << " in: " << message;
    expectDriveUnchanged();
}

}  // namespace
