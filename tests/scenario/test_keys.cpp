// The key table: which BIOS key pair reaches which operation, the keys that
// must do nothing, and the ways out with their exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor.h"
#include "files/files.h"
#include "frame/frame.h"
#include "platform/host/headless/headless.h"
#include "support/keys.h"
#include "support/scenario.h"

namespace {

using Lines = std::vector<std::string>;
using scenario::dosLines;

// Feeds BIOS key pairs to an editor running without a screen or keyboard and checks what they
// leave in the editor's state, the drawn text and the files on disk. A test fills the folder that
// stands for drive C, starts the editor on it, sends keys, and then reads the globals editor,
// fileSet and frame. Order matters: the folder has to be filled before the start, because the
// start already loads from it. Tests of a way out compare the folder with a second, fresh copy of
// the sample drive.
class Keys : public scenario::Test {
protected:
    // Returns void because ASSERT_TRUE leaves the function it stands in by a plain return. With no
    // argument the editor comes up on c:\autoexec.bat, which the tests below rely on when they
    // type without loading anything first.
    void startOnSample(const char *argument = nullptr) {
        folder.copyFrom(scenario::sampleDrive());
        ASSERT_TRUE(start(argument));
    }
    // Snapshots of the run, hidden beside the files.
    int snapshotsLeft(const std::string &relative = "") {
        int count = 0;
        // rfind with position 0 can match at the front of the name alone, so ED~0.TMP counts 1 and
        // MYED~0.TMP counts 0. Both letter cases are tried because the folder is listed with the
        // names as the host holds them.
        for (const std::string &name : folder.list(relative))
            count += name.rfind("ED~", 0) == 0 || name.rfind("ed~", 0) == 0;
        return count;
    }
};

TEST_F(Keys, Character224IsAlwaysAnExtendedKey) {
    ASSERT_TRUE(startWith("E.TXT", dosLines({"abc", "def"})));
    // The low byte is the character, 0xE0 or 224, and the high byte the scan code, here 0x50.
    // currentLine counts from 0 while cursorColumn counts from 1, so Down and Right lead to 1 and
    // 2, and Del then takes the 'e' out of "def".
    press({0x50E0});  // Down
    EXPECT_EQ(editor.currentLine, 1);
    press({0x4DE0});  // Right
    EXPECT_EQ(editor.cursorColumn, 2);
    press({0x53E0});  // Del
    EXPECT_EQ(scenario::bufferLines(), (Lines{"abc", "df"}));
    press({0x52E0});  // Ins
    EXPECT_EQ(editor.insertMode, 0);
    press({0x47E0, 0x47E0});  // Home twice
    EXPECT_EQ(editor.currentLine, 0);

    // 224 with the scan code of F1 or Alt-Q, or of a letter, is no function
    // key and no character.
    std::string screen = headless::screenText();
    press({0x3BE0, 0x10E0, 0x1EE0, 0x3CE0});
    // An Alt-Q read from 0x10E0 would have ended the run, and an F1 or F2 would have put another
    // file on the screen, so these checks cover all four pairs at once.
    EXPECT_FALSE(headless::exited());
    EXPECT_EQ(headless::screenText(), screen);
    EXPECT_EQ(scenario::bufferLines(), (Lines{"abc", "df"}));
}

TEST_F(Keys, UnknownExtendedKeysDoNothing) {
    ASSERT_TRUE(startWith("U.TXT", dosLines({"abc"})));
    std::string screen = headless::screenText();
    // Shift-F1, Ctrl-F1, Alt-F1, F11, F12, Alt-X, Ctrl-Right, scan 0x84 with 224.
    press({0x5400, 0x5E00, 0x6800, 0x8500, 0x8600, 0x2D00, 0x7400, 0x84E0});
    EXPECT_FALSE(headless::exited());
    EXPECT_EQ(headless::screenText(), screen);
    EXPECT_EQ(scenario::bufferLines(), (Lines{"abc"}));
    EXPECT_EQ(currentFileModified(), 0);
    // Three characters and the NUL that ends the line: 3 + 1 = 4.
    EXPECT_EQ(editor.usedBytes, 4u);
}

TEST_F(Keys, CtrlEnterActsAsEnter) {
    ASSERT_TRUE(startWith("C.TXT", dosLines({"abc"})));
    // Right comes first so that the split falls inside the line: from column 2, "abc" becomes "a"
    // and "bc", and the cursor goes to the start of the new second row.
    press({keys::RIGHT, keys::CTRL_ENTER});
    EXPECT_EQ(scenario::bufferLines(), (Lines{"a", "bc"}));
    EXPECT_EQ(editor.cursorRow, 2);
    EXPECT_EQ(editor.cursorColumn, 1);
    EXPECT_EQ(scenario::lineCounter(), "2/2");
}

// The character is the same on both parts of the keyboard, so the scan code has to decide whether
// a key comments the line or is typed into it.
TEST_F(Keys, PlusAndMinusCommentOnlyFromTheKeypad) {
    ASSERT_TRUE(startWith("P.TXT", dosLines({"device=x"})));
    press({keys::KP_PLUS});
    EXPECT_EQ(scenario::bufferLines(), (Lines{"rem device=x"}));
    press({keys::KP_MINUS});
    EXPECT_EQ(scenario::bufferLines(), (Lines{"device=x"}));
    // The comment keys left the cursor in column 5; back to the start.
    press({keys::HOME, keys::PLUS, keys::MINUS});
    EXPECT_EQ(scenario::bufferLines(), (Lines{"+-device=x"}));
    // '+' and '-' with no scan code (typed some other way) are characters too.
    press({keys::ch('+'), keys::ch('-')});
    EXPECT_EQ(scenario::bufferLines(), (Lines{"+-+-device=x"}));
}

// The modified flag follows the key and not a comparison of texts: in each case the lines and the
// 8 stored bytes (3 + 1 for each of two lines) stay as they were, yet the flag and the marker in
// the top row are set. In the Tab case, Ins switches to overtype, and End and Left put the cursor
// on the 'c'.
TEST_F(Keys, BackspaceAndTabMarkTheFileEvenWhenNothingChanges) {
    struct Case {
        const char *what;
        std::vector<uint16_t> sequence;
    } cases[] = {
        {"Backspace in column 1", {keys::BACKSPACE}},
        {"Backspace at the start of line 2", {keys::DOWN, keys::BACKSPACE}},
        {"Tab in overtype mode on the last character", {keys::INS, keys::END, keys::LEFT,
                                                        keys::TAB}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(startWith("M.TXT", dosLines({"abc", "def"})));
        // A fresh start for each case has to clear the flag, or the check for 1 below would pass
        // on what the case before left.
        ASSERT_EQ(currentFileModified(), 0);
        for (uint16_t key : c.sequence) headless::pushKey(key);
        headless::run();
        EXPECT_EQ(scenario::bufferLines(), (Lines{"abc", "def"}));
        EXPECT_EQ(editor.usedBytes, 8u);
        EXPECT_EQ(currentFileModified(), 1);
        EXPECT_EQ(headless::cellChar(0, editor.markerColumn), 4);
    }
}

TEST_F(Keys, CursorKeysDoNotMarkTheFile) {
    ASSERT_TRUE(startWith("N.TXT", dosLines({"abc", "def"})));
    // Ins goes in twice, so the mode ends as it began and both switches are covered.
    press({keys::DOWN, keys::END, keys::UP, keys::HOME, keys::HOME, keys::PGDN, keys::PGUP,
           keys::RIGHT, keys::LEFT, keys::INS, keys::INS});
    EXPECT_EQ(currentFileModified(), 0);
    EXPECT_EQ(headless::cellChar(0, editor.markerColumn), ' ');
}

TEST_F(Keys, DelRedrawsTheCounter) {
    ASSERT_TRUE(startWith("D.TXT", dosLines({"ab", "cd"})));
    ASSERT_EQ(scenario::lineCounter(), "1/2");
    // End puts the cursor behind "ab", where Del removes the line end and joins "cd" to it. The
    // cursor does not move, so a counter redrawn just for cursor moves would still say 1/2.
    press({keys::END, keys::DEL});
    EXPECT_EQ(scenario::bufferLines(), (Lines{"abcd"}));
    EXPECT_EQ(scenario::lineCounter(), "1/1");
}

TEST_F(Keys, F1AndF2LoadTheStartupFilesWritingTheCurrentOneBack) {
    startOnSample();
    type("X");
    press({keys::F2});
    EXPECT_STREQ(editor.currentPath, "c:\\config.sys");
    // X, the nine characters of "@ECHO OFF" and CR LF make the 12 compared. The X is on disk
    // because F2 wrote the text back before loading, and F1 below reads it from there.
    EXPECT_EQ(folder.read("AUTOEXEC.BAT").substr(0, 12), "X@ECHO OFF\r\n");
    press({keys::F1});
    EXPECT_STREQ(editor.currentPath, "c:\\autoexec.bat");
    EXPECT_EQ(scenario::windowRow(1).substr(0, 11), "X@ECHO OFF ");
    // The start without an argument has registered both startup files, so loading them again adds
    // no record.
    EXPECT_EQ(fileSet.openFileCount, 2u);
}

TEST_F(Keys, F4AndF5OpenTheWindowsFiles) {
    startOnSample();
    press({keys::F4});
    EXPECT_STREQ(editor.currentPath, "c:\\windows\\win.ini");
    EXPECT_EQ(scenario::windowRow(1).substr(0, 10), "[windows] ");
    press({keys::F5});
    EXPECT_STREQ(editor.currentPath, "c:\\windows\\system.ini");
    EXPECT_EQ(scenario::windowRow(1).substr(0, 7), "[boot] ");
    // The two startup files registered at the start, then win.ini and system.ini.
    EXPECT_EQ(fileSet.openFileCount, 4u);
}

TEST_F(Keys, F4WithoutWindowsSaysSoAfterTheLoad) {
    folder.write("CONFIG.SYS", dosLines({"FILES=40"}));
    ASSERT_TRUE(start());
    press({keys::F4});
    // The message stands in the first row of the text window, where the redraw of a load would
    // cover it, so it has to be drawn after that.
    EXPECT_EQ(scenario::screenSpan(1, 1, 18), "Can't find Windows");
    EXPECT_EQ(scenario::attrSpan(1, 1, 18), std::string(18, '\x17'));
    press({keys::F5});
    EXPECT_EQ(scenario::screenSpan(1, 1, 18), "Can't find Windows");
}

TEST_F(Keys, F3CancelledLoadsNothingAndGivesTheScreenBack) {
    startOnSample();
    type("X");
    std::string screen = headless::screenText(), inDialog;
    // The dialog waits for its keys inside F3: Esc goes in from there.
    int idle = 0;
    headless::onIdle([&] {
        // The first idle call comes from inside the dialog, as F3 was the one key queued. Once Esc
        // has closed the dialog the editor itself waits, and returning false ends the run there; a
        // second Esc would leave the editor.
        if (idle++ > 0) return false;
        inDialog = headless::screenText();
        headless::pushKey(keys::ESC);
        return true;
    });
    press({keys::F3});
    EXPECT_NE(inDialog, screen) << "the dialog is drawn";
    EXPECT_NE(inDialog.find("Open File"), std::string::npos);
    EXPECT_FALSE(headless::exited()) << "Esc closed only the dialog";
    EXPECT_EQ(headless::screenText(), screen);
    EXPECT_STREQ(editor.currentPath, "c:\\autoexec.bat");
    EXPECT_EQ(scenario::bufferLines().at(0), "X@ECHO OFF") << "nothing was reloaded";
    EXPECT_EQ(fileSet.openFileCount, 2u);
}

TEST_F(Keys, F6WithOneFileReloadsItFromTheStart) {
    ASSERT_TRUE(startWith("ONE.TXT", dosLines({"one", "two", "three"})));
    press({keys::DOWN, keys::DOWN, keys::END});
    type("!");
    // The record after the sole one is that record again, so F6 writes "three!" back and loads the
    // same file, which takes the cursor from the third line to the first.
    press({keys::F6});
    EXPECT_EQ(editor.currentLine, 0);
    EXPECT_EQ(editor.cursorRow, 1);
    EXPECT_EQ(editor.cursorColumn, 1);
    EXPECT_EQ(scenario::bufferLines(), (Lines{"one", "two", "three!"}));
    EXPECT_EQ(folder.read("ONE.TXT"), dosLines({"one", "two", "three!"}));
    EXPECT_EQ(fileSet.openFileCount, 1u);
}

TEST_F(Keys, F6AfterAFailedLoadGoesOnToTheNextRecord) {
    folder.write("GOOD.TXT", dosLines({"good"}));
    folder.write("OTHER.TXT", dosLines({"other"}));
    // A folder of that name exists but cannot be opened as a file, which makes the load fail.
    folder.makeFolder("BAD.TXT");
    ASSERT_TRUE(start("GOOD.TXT"));
    loadFile("OTHER.TXT");
    loadFile("BAD.TXT");
    ASSERT_STREQ(editor.currentPath, "");
    // OTHER.TXT was the last record shown and is the second of two, so the next one wraps round to
    // GOOD.TXT.
    press({keys::F6});
    EXPECT_STREQ(editor.currentPath, "c:\\good.txt") << "the record after the last one shown";
    press({keys::F6});
    EXPECT_STREQ(editor.currentPath, "c:\\other.txt");
}

TEST_F(Keys, EscLeavesWithStatus1AndKeepChanges) {
    startOnSample();
    press({keys::ESC});
    EXPECT_TRUE(headless::exited());
    EXPECT_EQ(headless::exitStatus(), 1);
    // Esc and Alt-Q both end with status 1; keepChanges is what tells them apart, 1 here and 0
    // after Alt-Q.
    EXPECT_EQ(frame.keepChanges, 1);
    EXPECT_EQ(snapshotsLeft(), 0);
    scenario::Folder original;
    original.copyFrom(scenario::sampleDrive());
    EXPECT_EQ(folder.read("AUTOEXEC.BAT"), original.read("AUTOEXEC.BAT"));
}

TEST_F(Keys, AltQLeavesWithoutWritingTheCurrentFile) {
    startOnSample();
    scenario::Folder original;
    original.copyFrom(scenario::sampleDrive());
    type("unsaved ");
    press({keys::ALT_Q});
    EXPECT_TRUE(headless::exited());
    EXPECT_EQ(headless::exitStatus(), 1);
    EXPECT_EQ(frame.keepChanges, 0);
    EXPECT_EQ(folder.read("AUTOEXEC.BAT"), original.read("AUTOEXEC.BAT"));
    EXPECT_EQ(folder.read("CONFIG.SYS"), original.read("CONFIG.SYS"));
    EXPECT_EQ(snapshotsLeft(), 0);
}

TEST_F(Keys, AHangUpInADialogEndsTheRunAsAltQDoes) {
    startOnSample();
    scenario::Folder original;
    original.copyFrom(scenario::sampleDrive());
    type("unsaved ");
    // F2 writes "unsaved " into AUTOEXEC.BAT, while the "more " typed next is still in the buffer.
    // The exit therefore has one file to put back on disk and one text to drop.
    press({keys::F2});
    type("more ");
    // Set just before F3, so that the hang-up arrives while the dialog waits and not in the
    // editor's own loop.
    headless::onIdle([] {
        headless::hangUp();
        return true;
    });
    press({keys::F3});
    EXPECT_TRUE(headless::exited());
    EXPECT_EQ(headless::exitStatus(), 1);
    EXPECT_EQ(frame.keepChanges, 0);
    EXPECT_EQ(folder.read("AUTOEXEC.BAT"), original.read("AUTOEXEC.BAT")) << "written, given back";
    EXPECT_EQ(folder.read("CONFIG.SYS"), original.read("CONFIG.SYS"));
    EXPECT_EQ(snapshotsLeft(), 0);
}

TEST_F(Keys, KeysAfterTheExitAreNotRead) {
    startOnSample();
    press({keys::ALT_Q, keys::ch('x'), keys::F2});
    EXPECT_TRUE(headless::exited());
    EXPECT_EQ(headless::exitStatus(), 1);
    // The 'x' and F2 were queued behind Alt-Q, and a further run must refuse to go on with them.
    EXPECT_FALSE(headless::run());
}

}  // namespace
