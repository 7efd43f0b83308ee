// The terminal program end to end on a copy of the sample drive: the start-up
// screen, F2 and F1, the ways out with their status, and a terminal too
// small to hold the screen.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/scenario.h"
#include "support/tmux.h"

namespace {

// Runs the real program in a tmux pane on a private copy of the sample drive and judges it from
// outside: by the cells it draws, its exit status, its error output and the bytes left on disk.
// The fixture makes two equal copies; the program gets one, and the other stays as the reference
// for tests that must leave no trace. Tests wait for known text before reading cells or sending
// keys that depend on it, since drawing runs alongside the test. Exit status and files are read
// only after waitExit.
class SpineE2E : public ::testing::Test {
protected:
    void SetUp() override {
        TMUX_REQUIRED();
        drive.copyFrom(scenario::sampleDrive());
        original.copyFrom(scenario::sampleDrive());
    }
    // The listing catches files added or removed; bytes are compared for the three named files
    // only, so a test that touches another file has to check it itself. Call it after the program
    // has ended, because files may still differ while it runs.
    void expectDriveUnchanged() {
        EXPECT_EQ(drive.list(), original.list()) << "no snapshot or backup left behind";
        for (const char *file : {"AUTOEXEC.BAT", "CONFIG.SYS", "WINDOWS/WIN.INI"})
            EXPECT_EQ(drive.read(file), original.read(file)) << file;
    }
    // The frame's corners where an 80 x 25 screen has them.
    void expectFrameAtTopLeft(tmux::Session &session) {
        EXPECT_EQ(session.span(0, 0, 1), "\u2552");
        EXPECT_EQ(session.span(0, 79, 1), "\u2555");
        EXPECT_EQ(session.span(23, 0, 2), "\u2558\u2550");
    }
    scenario::Folder drive, original;
};

TEST_F(SpineE2E, StartupScreenThenF2F1AndAltQ) {
    tmux::Session session(drive.root());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor(" autoexec.bat ")) << session.screenText();
    ASSERT_TRUE(session.waitStable());

    expectFrameAtTopLeft(session);
    // Titles are centred in 80 columns: " autoexec.bat " is 14 wide and starts at (80 - 14) / 2 =
    // 33, here with three frame cells on either side. " config.sys " is 12 wide, hence column 34
    // further down.
    EXPECT_EQ(session.span(0, 30, 20), "\u2550\u2550\u2550 autoexec.bat \u2550\u2550\u2550");
    EXPECT_EQ(session.span(1, 0, 11), "\u2502@ECHO OFF ");
    EXPECT_EQ(session.span(1, 79, 1), "\u2502");
    EXPECT_EQ(session.span(12, 1, 4), "WIN ");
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
    // The blanks cleaned on screen must not reach the disk: after visiting both files without an
    // edit, their bytes are still the original ones.
    expectDriveUnchanged();
}

// A terminal larger than 80 x 25 shows the screen in its top-left 80 x 25;
// the rest stays blank, and an edit goes as in 80 x 25.
TEST_F(SpineE2E, ALargerTerminalUsesItsTopLeft80x25) {
    tmux::Options options;
    options.columns = 120;
    options.rows = 40;
    tmux::Session session(drive.root(), options);
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor(" autoexec.bat ")) << session.screenText();
    ASSERT_TRUE(session.waitStable());
    expectFrameAtTopLeft(session);
    EXPECT_EQ(session.span(24, 0, 10), "1/12      ");
    // Columns 80 to 119 on every row, then columns 0 to 79 of rows 25 to 39: together all the
    // cells outside the 80 x 25 area.
    for (int row = 0; row < 40; row++)
        EXPECT_EQ(session.span(row, 80, 40), std::string(40, ' ')) << "row " << row;
    for (int row = 25; row < 40; row++)
        EXPECT_EQ(session.span(row, 0, 80), std::string(80, ' ')) << "row " << row;
    session.keys({"F2", "End"});
    session.text("X");
    ASSERT_TRUE(session.waitForSpan(1, 1, "DEVICE=C:\\DOS\\HIMEM.SYSX ")) << session.screenText();
    // Enter has to wait for the question: sent right behind Esc, it could be taken together with
    // it as an Alt key.
    session.keys({"Escape"});
    ASSERT_TRUE(session.waitFor(" Save Changes? ")) << session.screenText();
    session.keys({"Enter"});
    ASSERT_TRUE(session.waitExit()) << session.screenText();
    EXPECT_EQ(session.exitStatus(), 1);
    // The changed line is 24 characters plus CR LF, 26 bytes, so this also checks that the DOS
    // line ending is kept.
    EXPECT_EQ(drive.read("CONFIG.SYS").substr(0, 26), "DEVICE=C:\\DOS\\HIMEM.SYSX\r\n");
}

TEST_F(SpineE2E, EscWithoutChangesLeavesWithStatus1) {
    tmux::Session session(drive.root());
    ASSERT_TRUE(session.waitFor(" autoexec.bat ")) << session.screenText();
    // Moving the cursor is no change, so Esc must leave without a question; if one appeared,
    // nothing here would answer it and waitExit would fail.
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

// The shell goes on where bootpad left its cursor: row 15, column 0 (two
// rows below the box that ends on row 13), or the row below the last report
// line.  A wrapper prints a mark after it ends.  Rows are counted from the
// box, since tmux may scroll the pane to add its own "Pane is dead" line.
TEST_F(SpineE2E, TheShellGoesOnWhereTheCursorWasLeft) {
    scenario::Folder tools;
    // The status is saved before printf replaces $?, and the mark has no newline in front, so it
    // lands exactly where the cursor was left.
    tools.write("after.sh", "#!/bin/sh\n" + tmux::shellQuote(tmux::bootpadBinary()) +
                                " \"$@\"\nstatus=$?\nprintf '#MARK#'\nexit $status\n");
    ASSERT_EQ(chmod(tools.path("after.sh").c_str(), 0755), 0);
    struct Case {
        const char *name;
        std::vector<std::string> keys;
        bool answer;
        int rowsBelowTheBox;
    };
    for (const Case &c : {Case{"Alt-Q", {"M-q"}, false, 2},
                          Case{"Esc, Yes", {"X", "Escape"}, true, 3}}) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, since the second one saves its edit.
        scenario::Folder copy;
        copy.copyFrom(scenario::sampleDrive());
        tmux::Options options;
        options.binary = tools.path("after.sh");
        tmux::Session session(copy.root(), options);
        ASSERT_TRUE(session.waitFor(" autoexec.bat ")) << session.screenText();
        session.keys(c.keys);
        if (c.answer) {
            ASSERT_TRUE(session.waitFor("Esc=No, Enter=Yes")) << session.screenText();
            session.keys({"Enter"});
        }
        ASSERT_TRUE(session.waitExit()) << session.screenText();
        ASSERT_TRUE(session.waitFor("#MARK#")) << session.screenText();
        std::vector<std::string> rows = session.screen();
        // The last match wins, so boxEnd is the lowest bottom-left corner on the screen. The
        // column is a byte offset, which equals the screen column for the only value tested, 0.
        int boxEnd = -1, mark = -1, column = -1, report = -1;
        for (size_t r = 0; r < rows.size(); r++) {
            if (rows[r].find("\u2558") != std::string::npos) boxEnd = (int)r;
            if (rows[r].find("Changes were saved to") != std::string::npos) report = (int)r;
            size_t at = rows[r].find("#MARK#");
            if (at != std::string::npos) {
                mark = (int)r;
                column = (int)at;
            }
        }
        // Without this, a missing box would leave -1, and a mark on row 1 would pass as two rows
        // below it.
        ASSERT_GE(boxEnd, 0) << session.screenText();
        EXPECT_EQ(mark - boxEnd, c.rowsBelowTheBox) << session.screenText();
        EXPECT_EQ(column, 0);
        // With the box ending on row 13, the report stands on row 15 and the mark on row 16, which
        // gives the 3 in the table.
        if (c.answer) {
            EXPECT_EQ(report, mark - 1) << session.screenText();
        }
    }
}

TEST_F(SpineE2E, TooSmallTerminalSaysWhatItNeeds) {
    tmux::Options options;
    options.columns = 60;
    options.rows = 20;
    tmux::Session session(drive.root(), options);
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitExit()) << session.screenText();
    EXPECT_EQ(session.exitStatus(), 3) << "a refused start, not an edit";
    std::string message = session.errorOutput();
    // Needed before the next check: on an empty message, size() - 1 wraps round to npos, which is
    // also what find returns, and the comparison would pass.
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message.find('\n'), message.size() - 1) << "one line: " << message;
    for (const char *size : {"80", "25", "60", "20"})
        EXPECT_NE(message.find(size), std::string::npos) << size << " in: " << message;
    expectDriveUnchanged();
}

}  // namespace
