// Start-up: which files open first and on which drive, the state recorded
// for the exit, the cursor shapes, and the run that ends at once for lack of
// memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor.h"
#include "files/files.h"
#include "frame/frame.h"
#include "platform/host/headless/headless.h"
#include "screen/screen.h"
#include "support/keys.h"
#include "support/scenario.h"

namespace {

using Lines = std::vector<std::string>;
using scenario::dosLines;

class Startup : public scenario::Test {};

TEST_F(Startup, WithoutArgumentConfigThenAutoexecIsShown) {
    folder.copyFrom(scenario::sampleDrive());
    // A null argument and an empty one must lead to the same start, so the whole check runs for
    // both.
    for (const char *argument : {(const char *)nullptr, ""}) {
        SCOPED_TRACE(argument ? "empty argument" : "no argument");
        ASSERT_TRUE(start(argument));
        EXPECT_STREQ(frame.configSysPath, "c:\\config.sys");
        EXPECT_STREQ(frame.autoexecBatPath, "c:\\autoexec.bat");
        // The order matters as well as the count: CONFIG.SYS is opened first and takes record 0,
        // and AUTOEXEC.BAT, opened last, is the one left on screen.
        ASSERT_EQ(fileSet.openFileCount, 2u);
        EXPECT_STREQ(scenario::openRecord(0).filePath, "c:\\config.sys");
        EXPECT_STREQ(scenario::openRecord(1).filePath, "c:\\autoexec.bat");
        EXPECT_STREQ(editor.currentPath, "c:\\autoexec.bat");
        EXPECT_STREQ(editor.currentName, "autoexec.bat");
        EXPECT_EQ(scenario::screenSpan(0, 33, 14), " autoexec.bat ");
        EXPECT_EQ(scenario::windowRow(1).substr(0, 10), "@ECHO OFF ");
        EXPECT_EQ(scenario::lineCounter(), "1/12");
        EXPECT_EQ(headless::cursorPosition(), 0x0101);
        EXPECT_FALSE(headless::exited());

        // The next open file after the last one is the first.
        press({keys::F6});
        EXPECT_STREQ(editor.currentName, "config.sys");
        EXPECT_EQ(scenario::windowRow(1).substr(0, 24), "DEVICE=C:\\DOS\\HIMEM.SYS ");
        press({keys::F6});
        EXPECT_STREQ(editor.currentName, "autoexec.bat");
    }
}

TEST_F(Startup, MissingConfigSysStillUsesDriveC) {
    folder.write("AUTOEXEC.BAT", dosLines({"@ECHO OFF", "PATH C:\\DOS"}));
    ASSERT_TRUE(start());
    // The path is set although there is no such file, so the boot drive does not depend on finding
    // CONFIG.SYS.
    EXPECT_STREQ(frame.configSysPath, "c:\\config.sys");
    EXPECT_STREQ(frame.autoexecBatPath, "c:\\autoexec.bat");
    EXPECT_STREQ(editor.currentPath, "c:\\autoexec.bat");
    EXPECT_EQ(scenario::bufferLines(), (Lines{"@ECHO OFF", "PATH C:\\DOS"}));
}

TEST_F(Startup, NoStartupFilesGiveTwoNewTexts) {
    ASSERT_TRUE(start());
    EXPECT_STREQ(editor.currentPath, "c:\\autoexec.bat");
    // A missing file opens as an empty text and still counts as open. An empty text has one line,
    // so the counter reads "1/1", not "1/0".
    EXPECT_EQ(editor.usedBytes, 0u);
    EXPECT_EQ(scenario::lineCounter(), "1/1");
    EXPECT_EQ(fileSet.openFileCount, 2u);
    EXPECT_EQ(scenario::screenSpan(1, 1, 12), std::string(12, ' ')) << "no failure shown";
}

TEST_F(Startup, ArgumentOpensOnlyThatFile) {
    folder.copyFrom(scenario::sampleDrive());
    ASSERT_TRUE(start("WINDOWS\\WIN.INI"));
    EXPECT_STREQ(editor.currentPath, "c:\\windows\\win.ini");
    // The name keeps the letter case of the argument, while the full path is in lower case.
    EXPECT_STREQ(editor.currentName, "WIN.INI");
    EXPECT_EQ(fileSet.openFileCount, 1u);
    EXPECT_EQ(scenario::windowRow(1).substr(0, 10), "[windows] ");
    // F2 still finds CONFIG.SYS on the boot drive.
    press({keys::F2});
    EXPECT_STREQ(editor.currentPath, "c:\\config.sys");
    // The start-up files are not opened beside the argument; CONFIG.SYS joins the set only when F2
    // asks for it.
    EXPECT_EQ(fileSet.openFileCount, 2u);
}

TEST_F(Startup, RecordsTheStartingDriveAndDirectory) {
    folder.copyFrom(scenario::sampleDrive());
    // The steps of a start are spelled out here because the run has to begin in a subfolder, while
    // the files still lie in the root of the drive.
    headless::reset();
    headless::setStartFolder(folder.path("DOS"));
    ASSERT_TRUE(headless::start(nullptr));
    // Drives are counted from 1 for A:, so C: is 3.
    EXPECT_EQ(frame.initialDrive, 3u);
    EXPECT_STREQ(frame.initialDirectory, "C:\\DOS");
    // The start-up files are those of the root, not of the current directory.
    EXPECT_STREQ(editor.currentPath, "c:\\autoexec.bat");
    EXPECT_EQ(scenario::lineCounter(), "1/12");
}

// The overtype shape is the start-up shape with its high byte cleared: 0x0D0E gives 0x000E. A
// start-up shape of 0x0007 has that form already, so insert mode gets 0x0607 instead, and the two
// modes still look different.
TEST_F(Startup, CursorShapesFollowTheStartupShape) {
    struct Case {
        uint16_t startShape, insertShape, overtypeShape;
    } cases[] = {{0x0607, 0x0607, 0x0007}, {0x0D0E, 0x0D0E, 0x000E}, {0x0007, 0x0607, 0x0007}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.startShape);
        // The shape has to be set after the reset and before the start, because the run records it
        // as it starts and derives both of its own shapes from it.
        headless::reset();
        headless::setStartFolder(folder.root());
        headless::setStartCursorShape(c.startShape);
        ASSERT_TRUE(headless::start("X.TXT"));
        EXPECT_EQ(frame.initialCursorShape, c.startShape);
        EXPECT_EQ(display.insertCursorShape, c.insertShape);
        EXPECT_EQ(display.overtypeCursorShape, c.overtypeShape);
        // A run begins in insert mode, and INS must switch the flag and the visible cursor
        // together, there and back.
        EXPECT_EQ(editor.insertMode, 1);
        EXPECT_EQ(headless::cursorShape(), c.insertShape);
        press({keys::INS});
        EXPECT_EQ(editor.insertMode, 0);
        EXPECT_EQ(headless::cursorShape(), c.overtypeShape);
        press({keys::INS});
        EXPECT_EQ(editor.insertMode, 1);
        EXPECT_EQ(headless::cursorShape(), c.insertShape);
    }
}

TEST_F(Startup, NoMemoryForTheTextEndsTheRun) {
    folder.copyFrom(scenario::sampleDrive());
    headless::reset();
    headless::setStartFolder(folder.root());
    // With no block to give, the run must end by itself before it waits for a key: start returns
    // false, the exit status is 1 and the message goes to the teletype output.
    headless::setLargestBlock(0);
    EXPECT_FALSE(headless::start(nullptr));
    EXPECT_TRUE(headless::exited());
    EXPECT_EQ(headless::exitStatus(), 1);
    EXPECT_EQ(frame.outOfMemory, 1);
    EXPECT_NE(headless::teletypeOutput().find("Insufficient memory"), std::string::npos);
    // Nothing was opened, so nothing is left behind.
    EXPECT_EQ(folder.list(), (Lines{"AUTOEXEC.BAT", "CONFIG.SYS", "DOS", "WINDOWS"}));
}

}  // namespace
