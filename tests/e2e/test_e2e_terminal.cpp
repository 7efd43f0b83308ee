// The terminal program as people have it: raw key sequences and a bracketed
// paste through tmux, standard input that is no terminal, a window shrunk
// below 80x25 and grown back, and the command-line options.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/scenario.h"
#include "support/tmux.h"

namespace {

struct Ran {
    int status;
    std::string out, err;
};

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Runs bootpad in folder with the arguments, standard input /dev/null.
Ran runBootpad(const scenario::Folder &folder, const std::string &arguments)
{
    scenario::Folder outputs;
    std::string command = "cd " + tmux::shellQuote(folder.root()) + " && " +
                          tmux::shellQuote(tmux::bootpadBinary()) + " " + arguments +
                          " </dev/null >" + tmux::shellQuote(outputs.path("out")) + " 2>" +
                          tmux::shellQuote(outputs.path("err"));
    int result = system(command.c_str());
    Ran ran;
    ran.status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    ran.out = slurp(outputs.path("out"));
    ran.err = slurp(outputs.path("err"));
    return ran;
}

class TerminalE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        drive.copyFrom(scenario::sampleDrive());
        original.copyFrom(scenario::sampleDrive());
    }
    void expectDriveUnchanged()
    {
        EXPECT_EQ(drive.list(), original.list()) << "nothing made, nothing left behind";
        for (const char *file : {"AUTOEXEC.BAT", "CONFIG.SYS", "WINDOWS/WIN.INI"})
            EXPECT_EQ(drive.read(file), original.read(file)) << file;
    }
    scenario::Folder drive, original;
};

TEST_F(TerminalE2E, RawSequencesAndABracketedPasteUnderXterm)
{
    TMUX_REQUIRED();
    drive.write("NOTE.TXT", "one two\r\nthree\r\n");
    tmux::Options options;
    options.term = "xterm-256color";
    options.arguments = {"NOTE.TXT"};
    tmux::Session session(drive.root(), options);
    ASSERT_TRUE(session.waitForSpan(1, 1, "one two ")) << session.screenText();

    session.bytes("\x1b[4~");  // End
    session.text("X");
    ASSERT_TRUE(session.waitForSpan(1, 1, "one twoX ")) << session.screenText();
    session.bytes("\x1b[1~");  // Home
    session.text("A");
    ASSERT_TRUE(session.waitForSpan(1, 1, "Aone twoX ")) << session.screenText();
    session.bytes("\x1b[1;5C");  // Ctrl-Right: no action of its own
    session.text("B");
    ASSERT_TRUE(session.waitForSpan(1, 1, "ABone twoX ")) << session.screenText();
    session.bytes("\x1b[99~");  // no key at all: the bell
    session.text("\xe2\x82\xac" "C");  // the euro sign: not in the code page, the bell
    ASSERT_TRUE(session.waitForSpan(1, 1, "ABCone twoX ")) << session.screenText();
    session.bytes("\x1bOM");  // keypad Enter
    ASSERT_TRUE(session.waitForSpan(2, 1, "one twoX ")) << session.screenText();
    EXPECT_EQ(session.span(1, 1, 4), "ABC ");

    session.paste("p1\tq\r\np2\np3");
    ASSERT_TRUE(session.waitForSpan(4, 1, "p3one twoX ")) << session.screenText();
    EXPECT_TRUE(session.waitForSpan(24, 0, "4/5 ")) << session.screenText();

    session.keys({"Escape"});
    ASSERT_TRUE(session.waitFor(" Save Changes? ")) << session.screenText();
    session.keys({"Enter"});
    ASSERT_TRUE(session.waitExit()) << session.screenText();
    EXPECT_EQ(session.exitStatus(), 1);
    EXPECT_EQ(drive.read("NOTE.TXT"), "ABC\r\np1    q\r\np2\r\np3one twoX\r\nthree\r\n");
}

TEST_F(TerminalE2E, StandardInputNotATerminalEndsBeforeAnyFile)
{
    Ran ran = runBootpad(drive, "");
    EXPECT_EQ(ran.status, 3);
    EXPECT_EQ(ran.err, "bootpad: standard input is not a terminal\n");
    EXPECT_EQ(ran.out, "") << "no screen drawn";
    expectDriveUnchanged();
}

TEST_F(TerminalE2E, StandardOutputNotATerminalEndsBeforeAnyFile)
{
    TMUX_REQUIRED();
    scenario::Folder outputs;
    tmux::Options options;
    options.binary = "sh";
    options.arguments = {"-c", "exec " + tmux::shellQuote(tmux::bootpadBinary()) + " >" +
                                   tmux::shellQuote(outputs.path("out"))};
    tmux::Session session(drive.root(), options);
    ASSERT_TRUE(session.waitExit()) << session.screenText();
    EXPECT_EQ(session.exitStatus(), 3);
    EXPECT_EQ(session.errorOutput(), "bootpad: standard output is not a terminal\n");
    EXPECT_EQ(slurp(outputs.path("out")), "");
    expectDriveUnchanged();
}

// A terminal type that cannot place the cursor, or one terminfo does not
// know, gets one clear line before any file is touched.
TEST_F(TerminalE2E, TerminalThatCannotAddressTheCursorEndsBeforeAnyFile)
{
    TMUX_REQUIRED();
    struct Case {
        const char *term, *message;
    } cases[] = {
        {"dumb", "bootpad: the terminal type 'dumb' cannot place the cursor; bootpad needs one "
                 "that can\n"},
        {"no-such-terminal", "bootpad: the terminal type 'no-such-terminal' is not known here\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.term);
        tmux::Options options;
        options.term = c.term;
        tmux::Session session(drive.root(), options);
        ASSERT_TRUE(session.waitExit()) << session.screenText();
        EXPECT_EQ(session.exitStatus(), 3);
        EXPECT_EQ(session.errorOutput(), c.message);
        expectDriveUnchanged();
    }
}

// The same keys in the forms that different terminals send, each under its
// own TERM: every one acts as the key, none types a byte of itself.
TEST_F(TerminalE2E, RawSequencesUnderSeveralTerminals)
{
    TMUX_REQUIRED();
    struct Case {
        const char *term, *home, *end;
    } cases[] = {
        {"xterm-256color", "\x1bOH", "\x1bOF"}, {"tmux-256color", "\x1b[1~", "\x1b[4~"},
        {"screen", "\x1b[1~", "\x1b[4~"},       {"linux", "\x1b[1~", "\x1b[4~"},
        {"vt220", "\x1b[H", "\x1b[F"},          {"rxvt-unicode", "\x1b[7~", "\x1b[8~"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.term);
        scenario::Folder folder;
        folder.write("NOTE.TXT", "one two\r\n");
        tmux::Options options;
        options.term = c.term;
        options.arguments = {"NOTE.TXT"};
        tmux::Session session(folder.root(), options);
        ASSERT_TRUE(session.waitForSpan(1, 1, "one two ")) << session.screenText();

        session.bytes(c.end);
        session.text("X");
        ASSERT_TRUE(session.waitForSpan(1, 1, "one twoX ")) << session.screenText();
        session.bytes(c.home);
        // Keypad digits (NumLock on), Ctrl-Right and F7 (no action), then
        // sequences no key sends: the bell each, nothing typed.
        session.bytes("\x1bOq\x1bOr\x1bOs\x1b[1;5C\x1b[18~\x1b[99~\x1b[I\x1b[1;5Q");
        session.text("A");
        ASSERT_TRUE(session.waitForSpan(1, 1, "123Aone twoX ")) << session.screenText();
        session.bytes("\x1bOk");  // keypad +
        ASSERT_TRUE(session.waitForSpan(1, 1, "rem 123Aone twoX ")) << session.screenText();
        session.bytes(c.end);
        session.bytes("\x1bOM");  // keypad Enter
        session.text("Z");
        ASSERT_TRUE(session.waitForSpan(2, 1, "Z ")) << session.screenText();

        session.keys({"Escape"});
        ASSERT_TRUE(session.waitFor(" Save Changes? ")) << session.screenText();
        session.keys({"Enter"});
        ASSERT_TRUE(session.waitExit()) << session.screenText();
        EXPECT_EQ(session.exitStatus(), 1);
        EXPECT_EQ(folder.read("NOTE.TXT"), "rem 123Aone twoX\r\nZ\r\n");
        EXPECT_EQ(folder.list(), (std::vector<std::string>{"NOTE.TXT", "note.baz"}));
    }
}

TEST_F(TerminalE2E, ShrunkWindowHoldsKeysAndGrowsBackWhole)
{
    TMUX_REQUIRED();
    tmux::Session session(drive.root());
    ASSERT_TRUE(session.waitFor(" autoexec.bat ")) << session.screenText();
    session.text("Z");
    ASSERT_TRUE(session.waitForSpan(1, 1, "Z@ECHO OFF ")) << session.screenText();
    std::vector<std::string> before = session.screen();

    session.resize(60, 20);
    ASSERT_TRUE(session.waitFor("bootpad needs a window of 80x25; this one is 60x20"))
        << session.screenText();
    // Centred on the middle row.
    std::string middle = session.row(10);
    EXPECT_EQ(middle.find("bootpad"), (60 - 50) / 2u) << middle;
    session.text("junk");
    session.keys({"Enter", "BSpace", "Escape", "F2", "KP+", "Down", "Delete"});
    session.bytes("\x1bOM\x1b[1~\x1bOk");  // keypad Enter, Home, keypad +
    session.paste("pasted\nlines\n");
    ASSERT_TRUE(session.waitStable());

    session.resize(80, 25);
    ASSERT_TRUE(session.waitFor("1/12 ")) << session.screenText();
    ASSERT_TRUE(session.waitStable());
    EXPECT_EQ(session.screen(), before) << session.screenText();

    session.keys({"M-q"});
    ASSERT_TRUE(session.waitExit()) << session.screenText();
    EXPECT_EQ(session.exitStatus(), 1);
    expectDriveUnchanged();
}

TEST_F(TerminalE2E, AltQStillLeavesWhileTheWindowIsTooSmall)
{
    TMUX_REQUIRED();
    tmux::Session session(drive.root());
    ASSERT_TRUE(session.waitFor(" autoexec.bat ")) << session.screenText();
    session.text("Z");
    ASSERT_TRUE(session.waitForSpan(1, 1, "Z@ECHO")) << session.screenText();
    session.keys({"F2"});  // AUTOEXEC.BAT is written back, changed
    ASSERT_TRUE(session.waitFor(" config.sys ")) << session.screenText();
    session.resize(60, 20);
    ASSERT_TRUE(session.waitFor("bootpad needs a window")) << session.screenText();
    session.keys({"M-q"});
    ASSERT_TRUE(session.waitExit()) << session.screenText();
    EXPECT_EQ(session.exitStatus(), 1);
    expectDriveUnchanged();
}

// ESCDELAY as curses programs take it: with a second to wait, a key that
// comes a moment after Esc still makes Alt with it, so Esc then q is Alt-Q
// (every file given back, no question) and not Esc.
TEST_F(TerminalE2E, EscDelayFromTheEnvironmentIsHowLongEscWaits)
{
    TMUX_REQUIRED();
    scenario::Folder tools;
    tools.write("slow.sh", "#!/bin/sh\nESCDELAY=1000 exec " +
                               tmux::shellQuote(tmux::bootpadBinary()) + " \"$@\"\n");
    ASSERT_EQ(chmod(tools.path("slow.sh").c_str(), 0755), 0);
    tmux::Options options;
    options.binary = tools.path("slow.sh");
    tmux::Session session(drive.root(), options);
    ASSERT_TRUE(session.waitFor(" autoexec.bat ")) << session.screenText();
    session.text("Z");
    ASSERT_TRUE(session.waitForSpan(1, 1, "Z@ECHO")) << session.screenText();
    session.keys({"Escape"});
    usleep(100 * 1000);
    session.text("q");
    ASSERT_TRUE(session.waitExit()) << session.screenText();
    EXPECT_EQ(session.exitStatus(), 1);
    expectDriveUnchanged();
}

// The terminal's cursor stands where the next key acts, after every key,
// not where the key before left it.
TEST_F(TerminalE2E, TheCursorStandsWhereTheNextKeyActs)
{
    TMUX_REQUIRED();
    tmux::Session session(drive.root());
    ASSERT_TRUE(session.waitFor(" autoexec.bat ")) << session.screenText();
    EXPECT_TRUE(session.waitForCursor(1, 1)) << session.cursor();
    session.keys({"Down"});
    EXPECT_TRUE(session.waitForCursor(2, 1)) << session.cursor();
    session.keys({"Right"});
    EXPECT_TRUE(session.waitForCursor(2, 2)) << session.cursor();
    session.text("Z");
    EXPECT_TRUE(session.waitForCursor(2, 3)) << session.cursor();
    session.keys({"M-q"});
    ASSERT_TRUE(session.waitExit()) << session.screenText();
    expectDriveUnchanged();
}

// The pane's cells from a capture with colours, as "character/foreground/
// background" per cell, with "/bold" and "/reverse" where set; of a blank
// only what shows is kept, the background (the foreground when reversed),
// since a terminal's erase leaves the default foreground where writing a
// blank leaves the one set.
std::vector<std::string> visibleCells(const std::vector<std::string> &rows)
{
    std::vector<std::string> cells;
    // The capture gives a change of colour once, where it happens: what is
    // set at the end of a row holds on the next.
    std::string fg = "39", bg = "49";
    bool bold = false, reverse = false;
    for (const std::string &row : rows) {
        size_t i = 0;
        while (i < row.size()) {
            if (row[i] == '\x1b' && i + 1 < row.size() && row[i + 1] == '[') {
                size_t end = row.find('m', i);
                if (end == std::string::npos) break;
                std::vector<std::string> codes;
                std::istringstream parts(row.substr(i + 2, end - i - 2));
                for (std::string code; std::getline(parts, code, ';');) codes.push_back(code);
                if (codes.empty()) codes.push_back("0");
                for (size_t k = 0; k < codes.size(); k++) {
                    int n = atoi(codes[k].c_str());
                    if ((n == 38 || n == 48) && k + 2 < codes.size()) {
                        (n == 38 ? fg : bg) = "5;" + codes[k + 2];
                        k += 2;
                    } else if (n == 0) {
                        fg = "39", bg = "49", bold = reverse = false;
                    } else if (n == 1 || n == 22) {
                        bold = n == 1;
                    } else if (n == 7 || n == 27) {
                        reverse = n == 7;
                    } else if ((n >= 30 && n <= 39) || (n >= 90 && n <= 97)) {
                        fg = codes[k];
                    } else if ((n >= 40 && n <= 49) || (n >= 100 && n <= 107)) {
                        bg = codes[k];
                    }
                }
                i = end + 1;
                continue;
            }
            size_t length = 1;
            while (i + length < row.size() && ((unsigned char)row[i + length] & 0xC0) == 0x80) length++;
            std::string character = row.substr(i, length);
            if (character == " ")
                cells.push_back(" //" + (reverse ? fg + "/reverse" : bg));
            else
                cells.push_back(character + "/" + fg + "/" + bg + (bold ? "/bold" : "") +
                                (reverse ? "/reverse" : ""));
            i += length;
        }
        cells.push_back("\n");
    }
    return cells;
}

// Where two screens of visibleCells part: the row and its cells in each.
std::string firstDifference(const std::vector<std::string> &a, const std::vector<std::string> &b)
{
    size_t at = 0, rowStart = 0;
    int r = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) {
        if (a[at] == "\n") r++, rowStart = at + 1;
        at++;
    }
    if (at == a.size() && at == b.size()) return "";
    std::string text = "row " + std::to_string(r) + ", column " + std::to_string(at - rowStart) + ":\n";
    for (const auto *cells : {&a, &b}) {
        for (size_t k = rowStart; k < cells->size() && (*cells)[k] != "\n"; k++) text += (*cells)[k] + " ";
        text += "\n";
    }
    return text;
}

// The screen as the writer leaves it step by step (changed cells only,
// rows scrolled, runs repeated or erased, colours sent where they change)
// against the same screen drawn whole on a cleared terminal after a resize,
// under each terminal type the tests use: colours or none, with and without
// background erase, repeat, scrolling region.
TEST_F(TerminalE2E, CellsDrawnStepByStepEqualTheScreenDrawnWhole)
{
    TMUX_REQUIRED();
    std::string text;
    for (int line = 1; line <= 120; line++)
        text += "SET LINE" + std::to_string(line) + "=" + std::string((size_t)(line * 7 % 50), 'v') + "\r\n";
    const std::string down = "\x1b[B", up = "\x1b[A";
    struct Step {
        const char *what;
        std::vector<std::string> keys;
        bool cursorShown;  // the terminal's cursor on a cell of the screen
    };
    std::vector<Step> steps = {
        {"first screen", {}, true},
        {"scrolled down and typed", {}, true},
        {"scrolled back up, a page on, keypad plus", {}, true},
        {"Open File dialog", {"\x1bOR", "\t", down}, false},
        {"the question before leaving", {"\x1b", "\x1b"}, false},
    };
    for (int i = 0; i < 24; i++) steps[1].keys.push_back(down);
    steps[1].keys.push_back("yz");
    for (int i = 0; i < 26; i++) steps[2].keys.push_back(up);
    steps[2].keys.insert(steps[2].keys.end(), {"\x1b[6~", "\x1b[F", "w", "\x1bOk"});
    for (const char *term : {"xterm-256color", "tmux-256color", "screen", "linux", "vt220", "rxvt-unicode"}) {
        SCOPED_TRACE(term);
        scenario::Folder folder;
        folder.write("LONG.TXT", text);
        tmux::Options options;
        options.term = term;
        options.arguments = {"LONG.TXT"};
        tmux::Session session(folder.root(), options);
        ASSERT_TRUE(session.waitForSpan(1, 1, "SET LINE1=")) << session.screenText();
        for (const Step &step : steps) {
            SCOPED_TRACE(step.what);
            // Keys a little apart, so that most get a screen of their own; a
            // lone Esc is one only once the wait for the rest of a sequence
            // is over.
            for (const std::string &key : step.keys) {
                session.bytes(key);
                if (key == "\x1b")
                    ASSERT_TRUE(session.waitStable(100));
                else
                    usleep(15000);
            }
            ASSERT_TRUE(session.waitStable(100));
            std::vector<std::string> stepped = visibleCells(session.screenWithColours());
            std::string cursor = session.cursor();
            session.resize(81, 25);
            ASSERT_TRUE(session.waitStable(100));
            session.resize(80, 25);
            ASSERT_TRUE(session.waitStable(100));
            std::vector<std::string> whole = visibleCells(session.screenWithColours());
            EXPECT_TRUE(stepped == whole) << firstDifference(stepped, whole) << session.screenText();
            if (step.cursorShown) {
                EXPECT_EQ(cursor, session.cursor());
            }
        }
        session.keys({"Escape"});
        ASSERT_TRUE(session.waitExit()) << session.screenText();
        EXPECT_EQ(folder.read("LONG.TXT"), text) << "No to saving gives the file back";
    }
}

TEST_F(TerminalE2E, KeysTypedAheadLeaveTheScreenThatKeysOneByOneLeave)
{
    TMUX_REQUIRED();
    std::string text;
    for (int line = 1; line <= 400; line++)
        text += "SET LINE" + std::to_string(line) + "=" + std::string((size_t)(line * 7 % 50), 'v') + "\r\n";
    const std::vector<std::string> keys = {
        "\x1b[6~", "\x1b[6~", "\x1b[6~", "\x1b[6~", "\x1b[6~", "\x1b[6~", "x",  "\x1b[B", "\x1b[B",
        "yz",      "\x1b[5~", "\x1b[F",  "w",       "\x1b[6~", "\x1b[6~", "\x1b[B", "\x1bOk",
    };
    std::vector<std::string> screens[2], cells[2];
    std::string cursors[2];
    for (int oneByOne = 0; oneByOne < 2; oneByOne++) {
        SCOPED_TRACE(oneByOne ? "one by one" : "typed ahead");
        scenario::Folder folder;
        folder.write("LONG.TXT", text);
        tmux::Options options;
        options.term = "xterm-256color";
        options.arguments = {"LONG.TXT"};
        tmux::Session session(folder.root(), options);
        ASSERT_TRUE(session.waitForSpan(1, 1, "SET LINE1=")) << session.screenText();
        if (oneByOne) {
            for (const std::string &key : keys) {
                session.bytes(key);
                ASSERT_TRUE(session.waitStable(100));
            }
        } else {
            std::string burst;
            for (const std::string &key : keys) burst += key;
            session.bytes(burst);
        }
        ASSERT_TRUE(session.waitForSpan(24, 0, "162/400 ")) << session.screenText();
        ASSERT_TRUE(session.waitStable());
        screens[oneByOne] = session.screen();
        cells[oneByOne] = visibleCells(session.screenWithColours());
        cursors[oneByOne] = session.cursor();
        session.keys({"M-q"});
        ASSERT_TRUE(session.waitExit()) << session.screenText();
        EXPECT_EQ(folder.read("LONG.TXT"), text) << "Alt-Q gives the file back";
    }
    EXPECT_EQ(screens[0], screens[1]);
    EXPECT_EQ(cells[0], cells[1]);
    EXPECT_EQ(cursors[0], cursors[1]);
}

TEST_F(TerminalE2E, HelpAndVersion)
{
    for (const char *option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        Ran ran = runBootpad(drive, option);
        EXPECT_EQ(ran.status, 0);
        EXPECT_EQ(ran.err, "");
        EXPECT_EQ(ran.out.rfind("Usage: bootpad [OPTION]... [--] [FILE]\n", 0), 0u) << ran.out;
        for (const char *part : {"Without FILE", "only the first FILE", "F1 AUTOEXEC.BAT",
                                 "Alt-Q", "Drives: C:", "ed~N.tmp", "NAME.baz", "Exit status"})
            EXPECT_NE(ran.out.find(part), std::string::npos) << part;
    }
    for (const char *option : {"--version", "-V"}) {
        SCOPED_TRACE(option);
        Ran ran = runBootpad(drive, option);
        EXPECT_EQ(ran.status, 0);
        EXPECT_EQ(ran.out, std::string("bootpad ") + BOOTPAD_VERSION + "\nLicense: MIT\n");
        EXPECT_EQ(ran.err, "");
    }
    // After a file name too, and before the terminal is looked at.
    Ran ran = runBootpad(drive, "CONFIG.SYS --version");
    EXPECT_EQ(ran.status, 0);
    expectDriveUnchanged();
}

TEST_F(TerminalE2E, UnknownOptionsGetOneLineAndStatus2)
{
    for (const char *option : {"-x", "--helpme", "-", "--Version"}) {
        SCOPED_TRACE(option);
        Ran ran = runBootpad(drive, tmux::shellQuote(option) + " CONFIG.SYS");
        EXPECT_EQ(ran.status, 2);
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(ran.err.find('\n'), ran.err.size() - 1) << "one line: " << ran.err;
        EXPECT_NE(ran.err.find(std::string("'") + option + "'"), std::string::npos) << ran.err;
        EXPECT_NE(ran.err.find("bootpad --help"), std::string::npos) << ran.err;
    }
    expectDriveUnchanged();
}

TEST_F(TerminalE2E, DoubleDashEndsTheOptions)
{
    TMUX_REQUIRED();
    drive.write("--help", "not an option\r\n");
    original.write("--help", "not an option\r\n");
    tmux::Options options;
    options.arguments = {"--", "--help"};
    tmux::Session session(drive.root(), options);
    ASSERT_TRUE(session.waitFor(" --help ")) << session.screenText();
    EXPECT_TRUE(session.waitForSpan(1, 1, "not an option ")) << session.screenText();
    session.keys({"M-q"});
    ASSERT_TRUE(session.waitExit()) << session.screenText();
    EXPECT_EQ(session.exitStatus(), 1);
    expectDriveUnchanged();
}

}  // namespace
