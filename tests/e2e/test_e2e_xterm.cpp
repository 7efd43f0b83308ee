// The keys as a real terminal emulator sends them, beside the tmux tests
// (tmux translates Alt and the function keys itself): xterm and
// rxvt-unicode under Xvfb, keys from xdotool.  In a default xterm Alt-q is
// the 8-bit character, "ñ" in UTF-8, unless bootpad turns on its
// meta-sends-escape mode; the terminal's own setting is back afterwards.
#include <gtest/gtest.h>

#include <string>

#include "support/scenario.h"
#include "support/tmux.h"
#include "support/xterm.h"

namespace {

using scenario::dosLines;

const char *const terminals[] = {"xterm", "urxvt"};

#define TERMINAL_REQUIRED(name)                                                   \
    do {                                                                          \
        if (!xterm::available(name)) GTEST_SKIP() << name << " or Xvfb not found"; \
    } while (0)

class XtermE2E : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        drive.copyFrom(scenario::sampleDrive());
        std::string lines;
        for (int n = 1; n <= 40; n++) {
            char line[16];
            snprintf(line, sizeof line, n == 3 ? "REM L%02d\r\n" : "L%02d\r\n", n);
            lines += line;
        }
        drive.write("CONFIG.SYS", lines);
        autoexec = drive.read("AUTOEXEC.BAT");
    }

    // bootpad is up once both start-up files have their snapshots.
    bool ready(xterm::Session &session)
    {
        return session.started() && session.waitForFile(drive.path("ed~1.tmp"));
    }

    scenario::Folder drive;
    std::string autoexec;
};

TEST_P(XtermE2E, AltQGivesEveryFileBackAndTheModesAreRestored)
{
    TERMINAL_REQUIRED(GetParam());
    xterm::Session session(GetParam(), drive.root(), {tmux::bootpadBinary()});
    ASSERT_TRUE(ready(session));
    session.text("Z");
    session.keys({"alt+q"});
    ASSERT_TRUE(session.waitExit());
    EXPECT_EQ(session.exitStatus(), 1);
    EXPECT_EQ(drive.read("AUTOEXEC.BAT"), autoexec) << "Alt-Q typed nothing and gave it back";
    EXPECT_EQ(drive.list(), (std::vector<std::string>{"AUTOEXEC.BAT", "CDROM", "COMMAND.COM", "CONFIG.SYS", "DOS",
                                                      "TEMP", "UTILS", "WINDOWS"}))
        << "no snapshot, backup or run record left";
    // xterm answers for both modes, reset by default; rxvt-unicode says
    // nothing.  Either way the terminal ends as bootpad found it.
    if (std::string(GetParam()) == "xterm") {
        EXPECT_EQ(session.modesBefore(), "\033[?1036;2$y\033[?1039;2$y");
    }
    EXPECT_EQ(session.modesAfter(), session.modesBefore());
}

TEST_P(XtermE2E, MovesCommentsFunctionKeysAndEscYes)
{
    TERMINAL_REQUIRED(GetParam());
    xterm::Session session(GetParam(), drive.root(), {tmux::bootpadBinary()});
    ASSERT_TRUE(ready(session));
    session.keys({"F2", "End"});
    session.text("E");
    session.keys({"Next", "Home"});
    session.text("P");
    session.keys({"Prior", "Down", "KP_Add", "Down", "KP_Subtract"});
    session.keys({"F1"});
    session.text("1");
    session.keys({"F4"});
    session.text("4");
    session.keys({"F5"});
    session.text("5");
    session.keys({"F6"});
    session.text("6");
    session.keys({"F3", "BackSpace", "BackSpace", "BackSpace"});
    session.text("DOS\\README.TXT");
    session.keys({"Return"});
    session.text("3");
    session.keys({"Escape", "Return", "Return", "Return", "Return", "Return"});
    ASSERT_TRUE(session.waitExit());
    EXPECT_EQ(session.exitStatus(), 1);

    // PgDn goes down a window's height less the line kept in view; PgUp
    // comes back; keypad + puts "rem " before L02, keypad - takes "REM "
    // from L03.  F6 went from SYSTEM.INI round to CONFIG.SYS.
    std::string config = dosLines({"6L01E", "rem L02", "L03"});
    for (int n = 4; n <= 40; n++) {
        char line[16];
        snprintf(line, sizeof line, n == 19 ? "PL%02d\r\n" : "L%02d\r\n", n);
        config += line;
    }
    EXPECT_EQ(drive.read("CONFIG.SYS"), config);
    EXPECT_EQ(drive.read("config.baz").substr(0, 5), "L01\r\n");
    // (Its tab became blanks, as every kept file's tabs do.)
    EXPECT_EQ(drive.read("AUTOEXEC.BAT").substr(0, 12), "1@ECHO OFF\r\n");
    EXPECT_EQ(drive.read("autoexec.baz"), autoexec);
    struct Edit {
        const char *file, *backup, *typed;
    } edits[] = {
        {"WINDOWS/WIN.INI", "WINDOWS/win.baz", "4"},
        {"WINDOWS/SYSTEM.INI", "WINDOWS/system.baz", "5"},
        {"DOS/README.TXT", "DOS/readme.baz", "3"},
    };
    scenario::Folder sample;
    sample.copyFrom(scenario::sampleDrive());
    for (const Edit &e : edits) {
        SCOPED_TRACE(e.file);
        EXPECT_EQ(drive.read(e.file), e.typed + sample.read(e.file));
        EXPECT_EQ(drive.read(e.backup), sample.read(e.file));
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, XtermE2E, ::testing::ValuesIn(terminals));

// Outside tmux the frame's double line goes out as one glyph and a repeat:
// xterm's own screen shows the whole frame, each row 80 cells, the lines of
// the file inside it, after the first screen and after a scroll.
TEST(XtermScreen, FrameAndLinesAsXtermShowsThem)
{
    if (!xterm::available("xterm")) GTEST_SKIP() << "xterm or Xvfb not found";
    scenario::Folder drive;
    drive.copyFrom(scenario::sampleDrive());
    std::string text;
    for (int n = 1; n <= 40; n++) text += "LINE " + std::to_string(n) + "\r\n";
    drive.write("CONFIG.SYS", text);
    xterm::Session session("xterm", drive.root(), {tmux::bootpadBinary(), "CONFIG.SYS"});
    ASSERT_TRUE(session.started() && session.waitForFile(drive.path("ed~0.tmp")));
    auto framed = [](const std::string &inside) {
        return "│" + inside + std::string(78 - inside.size(), ' ') + "│";
    };
    std::string line;
    for (int i = 0; i < 78; i++) line += "═";
    for (int scrolled = 0; scrolled < 2; scrolled++) {
        SCOPED_TRACE(scrolled ? "after a scroll" : "first screen");
        // From line 1, 21 Downs reach the window's last row and 3 scroll.
        if (scrolled) session.keys(std::vector<std::string>(24, "Down"));
        std::vector<std::string> rows = session.printedScreen();
        std::string shown;
        for (const std::string &row : rows) shown += row + "\n";
        ASSERT_GE(rows.size(), 24u) << shown;
        std::string title = " CONFIG.SYS ";
        std::string top = "╒";
        for (int i = 0; i < 33; i++) top += "═";
        top += title;
        for (int i = 0; i < 33; i++) top += "═";
        EXPECT_EQ(rows[0], top + "╕");
        for (int r = 1; r <= 22; r++) EXPECT_EQ(rows[r], framed("LINE " + std::to_string(r + 3 * scrolled))) << r;
        EXPECT_EQ(rows[23], "╘" + line + "╛");
    }
    session.keys({"alt+q"});
    ASSERT_TRUE(session.waitExit());
    EXPECT_EQ(drive.read("CONFIG.SYS"), text);
}

}  // namespace
