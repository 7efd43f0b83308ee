// The host's memory blocks, the cell screen's BIOS services and the headless
// runner driving the real program.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/host/headless/headless.h"
#include "platform/host/machine/memory.h"
#include "platform/host/machine/video.h"
#include "platform/platform.h"
#include "support/keys.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Memory

class HostMemory : public ::testing::Test {
protected:
    void SetUp() override { hostmem::reset(); }
    void TearDown() override { hostmem::reset(); }
};

// A block's size is part of the block itself: it can be asked for at any time, follows each resize
// and may be zero. Growing or shrinking keeps the bytes that fit the new size.
TEST_F(HostMemory, EveryBlockKnowsItsSizeAndKeepsItsBytesWhenResized)
{
    // This hands out a real block, not just a number, so it counts as live and has to be released
    // like the others.
    void *largest = largestFreeBlock();
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(blockSize(largest), 65535);
    memset(largest, 0xAB, 65535);

    char *small = (char *)allocateBlock(14);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(blockSize(small), 14);
    // The text is exactly 14 characters and fills the block without a terminating null, which is
    // why the checks below use memcmp and not a string compare.
    memcpy(small, "thirteen bytes", 14);
    char *grown = (char *)resizeBlock(small, 4000);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(blockSize(grown), 4000);
    EXPECT_EQ(memcmp(grown, "thirteen bytes", 14), 0);
    grown = (char *)resizeBlock(grown, 5);
    EXPECT_EQ(blockSize(grown), 5);
    EXPECT_EQ(memcmp(grown, "thirt", 5), 0);

    void *fresh = resizeBlock(nullptr, 28);
    EXPECT_EQ(blockSize(fresh), 28) << "a null block allocates";
    EXPECT_EQ(blockSize(allocateBlock(0)), 0);
    // The four are largest, grown, fresh and the unnamed block of size 0. A resize replaces its
    // block instead of adding one.
    EXPECT_EQ(hostmem::liveBlocks(), 4);
    releaseBlock(nullptr);
    releaseBlock(largest);
    releaseBlock(grown);
    releaseBlock(fresh);
    // The zero-size block's pointer was not kept, so only releaseAll can still free it.
    hostmem::releaseAll();
    EXPECT_EQ(hostmem::liveBlocks(), 0);
}

TEST_F(HostMemory, TestsCanLimitTheHeap)
{
    hostmem::setLargestBlock(100);
    void *largest = largestFreeBlock();
    EXPECT_EQ(blockSize(largest), 100);
    releaseBlock(largest);
    // With a limit of 0 the result is null, not an empty block.
    hostmem::setLargestBlock(0);
    EXPECT_EQ(largestFreeBlock(), nullptr);

    // Counting starts here, so the largestFreeBlock calls above do not use it up.
    // allocateBlock(10) is call 1, the resize to 20 is call 2, and the resize to 30 is call 3, the
    // first to fail.
    hostmem::failAllocationsFrom(3);
    void *a = allocateBlock(10);
    void *b = resizeBlock(a, 20);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(resizeBlock(b, 30), nullptr) << "the third call fails";
    EXPECT_EQ(blockSize(b), 20) << "and leaves the block as it was";
    EXPECT_EQ(allocateBlock(1), nullptr) << "so does every one after it";
    // Only b is left to release: the first resize took over a, and the failed one left b with the
    // caller.
    releaseBlock(b);
    EXPECT_EQ(hostmem::liveBlocks(), 0);
}

// ---------------------------------------------------------------------------
// The cell screen

class HostVideo : public ::testing::Test {
protected:
    void SetUp() override { headless::reset(); }
    void TearDown() override { headless::reset(); }

    std::string row(int r) { return headless::rowText(r); }
};

TEST_F(HostVideo, TeletypeWritesControlsActAndTheScreenScrolls)
{
    // Only column 0 is painted 0x17, with the letters A to Y. After two scrolls row 20 shows what
    // was in row 22, and 'A' + 22 is 'W'.
    for (int r = 0; r < 25; r++) videoPutCell(r, 0, (uint8_t)('A' + r), 0x17);
    setCursorPosition(24, 78);
    for (const char *p = "xy\r\nz\b!\a"; *p; p++) biosTeletype((uint8_t)*p);
    // "y" in the last column wraps to a new line, CR LF makes another one.
    EXPECT_EQ(row(20).substr(0, 1), "W") << "two lines scrolled off";
    EXPECT_EQ(row(22).substr(78, 2), "xy");
    EXPECT_EQ(row(24).substr(0, 2), "! ") << "backspace then overwrite";
    EXPECT_EQ(headless::cellAttr(22, 78), 0x07) << "the attribute stays the cell's";
    // Column 0 is the only one with 0x17, so this cell shows that the attribute was read after the
    // wrap or CR had brought the cursor there.
    EXPECT_EQ(headless::cellAttr(24, 5), 0x17) << "a new line takes the attribute under the cursor";
    // The row is in the high byte and the column in the low one. The backspace went from column 1
    // to 0, and "!" moved on to 1 again.
    EXPECT_EQ(headless::cursorPosition(), 24 << 8 | 1);
    EXPECT_EQ(headless::teletypeOutput(), "xy\r\nz\b!\a");
    EXPECT_EQ(headless::beepCount(), 1);
}

TEST_F(HostVideo, ScrollFunctionBlanksOrMovesTheWindow)
{
    for (int r = 0; r < 25; r++)
        for (int c = 0; c < 80; c++) videoPutCell(r, c, (uint8_t)('a' + r % 26), 0x17);
    // The arguments are left, top, right, bottom, function, lines and attribute. Both corners
    // belong to the window, and 0 lines blanks it whole; row 14 and column 6 lie just outside and
    // keep their letters.
    biosScrollWindow(7, 2, 70, 13, 6, 0, 0x71);
    EXPECT_EQ(headless::cellChar(2, 7), ' ');
    EXPECT_EQ(headless::cellAttr(13, 70), 0x71);
    EXPECT_EQ(headless::cellChar(2, 6), 'c');
    EXPECT_EQ(headless::cellChar(14, 7), 'o');
    // Function 6 moves the window up: the 'v' of row 21 lands in row 20 and row 24 is blanked.
    // Function 7 below moves it down again, which blanks row 20.
    biosScrollWindow(0, 20, 79, 24, 6, 1, 0x07);
    EXPECT_EQ(headless::cellChar(20, 0), 'v');
    EXPECT_EQ(headless::cellChar(24, 0), ' ');
    biosScrollWindow(0, 20, 79, 24, 7, 1, 0x07);
    EXPECT_EQ(headless::cellChar(20, 0), ' ');
    EXPECT_EQ(headless::cellChar(21, 0), 'v');
    biosScrollWindow(-5, -5, 200, 200, 6, 0, 0x07);
    EXPECT_EQ(headless::cellChar(0, 0), ' ') << "clipped to the screen";
    // Row 25 and column 80 are the first ones past the 25 by 80 screen. Reading a cell outside it
    // gives 0.
    videoPutCell(25, 0, 'X', 7);
    videoPutCell(0, 80, 'X', 7);
    EXPECT_EQ(readCell(-1, 0), 0);
}

TEST_F(HostVideo, ModeAndCursorShape)
{
    // The high byte is the number of columns and the low byte the mode: 0x5003 is 80 columns in
    // mode 3, 0x2801 is 40 columns in mode 1.
    EXPECT_EQ(getVideoMode(), 0x5003);
    setVideoMode(1);
    EXPECT_EQ(getVideoMode(), 0x2801);
    setVideoMode(7);
    EXPECT_EQ(getVideoMode(), 0x5007);
    hostvideo::video.modeLocked = true;
    setVideoMode(3);
    EXPECT_EQ(getVideoMode(), 0x5007) << "a display that cannot switch";
    setCursorShape(0x0007);
    EXPECT_EQ(getCursorShape(), 0x0007);
    // A position beyond the last row and column is accepted and hides the cursor.
    setCursorPosition(100, 100);
    EXPECT_FALSE(hostvideo::cursorVisible());
}

// ---------------------------------------------------------------------------
// The headless runner, with the real core

class Headless : public ::testing::Test {
protected:
    std::string root;

    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
        char pattern[] = "/tmp/hhXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = fs::canonical(pattern).string();
        std::ofstream(root + "/CONFIG.SYS") << "files=30\r\n";
        std::ofstream(root + "/AUTOEXEC.BAT") << "@echo off\r\n";
        // The reset comes before the start folder is set; tests that reset again halfway set the
        // folder again too.
        headless::reset();
        headless::setStartFolder(root);
    }

    void TearDown() override
    {
        headless::reset();
        fs::remove_all(root);
    }
};

TEST_F(Headless, RunsTheProgramAndEndsWithItsExitStatus)
{
    // start returns once the program has drawn its screen and wants a key, so the text can be
    // checked before a key is pushed.
    ASSERT_TRUE(headless::start(nullptr));
    EXPECT_FALSE(headless::exited());
    EXPECT_NE(headless::screenText().find("autoexec.bat"), std::string::npos);
    headless::pushText("x");
    EXPECT_TRUE(headless::run()) << "the keys ran out: the program still runs";
    EXPECT_EQ(headless::pendingKeys(), 0u);
    headless::pushKey(keys::ALT_Q);
    EXPECT_FALSE(headless::run());
    EXPECT_TRUE(headless::exited());
    EXPECT_EQ(headless::exitStatus(), 1);
    EXPECT_FALSE(headless::run()) << "nothing runs after the exit";
    EXPECT_EQ(hostfs::openHandleCount(), 0);
}

TEST_F(Headless, EveryRunStartsFresh)
{
    ASSERT_TRUE(headless::start(nullptr));
    // The keys land in front of the file's first line, so the screen reads "ab@echo off".
    headless::pushKeys({keys::ch('a'), keys::ch('b')});
    headless::run();
    std::string first = headless::screenText();

    // A second run in the same process, the first one stopped halfway.
    std::string other = root + "/OTHER";
    fs::create_directories(other);
    std::ofstream(other + "/AUTOEXEC.BAT") << "@echo off\r\n";
    // There is no reset in between: start itself has to clear what the stopped run left behind.
    headless::setStartFolder(other);
    ASSERT_TRUE(headless::start(nullptr));
    EXPECT_FALSE(headless::exited());
    EXPECT_EQ(headless::screenText().find("ab@echo"), std::string::npos);
    // Nothing was typed in this run, so one ESC ends it without a further key.
    headless::pushKey(keys::ESC);
    EXPECT_FALSE(headless::run());
    EXPECT_EQ(headless::exitStatus(), 1);
    EXPECT_NE(first.find("ab@echo"), std::string::npos);
}

// The exit question waits for a key in a loop of its own: the idle hook is
// asked for one, and a hook that gives up ends the run where it stands.
TEST_F(Headless, AnIdleHookFeedsKeysToLoopsThatWait)
{
    ASSERT_TRUE(headless::start(nullptr));
    int calls = 0;
    // Returning true lets the waiting loop go on and take the key just pushed.
    headless::onIdle([&calls] {
        calls++;
        headless::pushKey(keys::ESC);
        return true;
    });
    // The "x" changes the text, so ESC leads to the exit question. By then the queue is empty, and
    // the hook's ESC is what the question gets.
    headless::pushKeys({keys::ch('x'), keys::ESC});
    EXPECT_FALSE(headless::run());
    EXPECT_GE(calls, 1);
    EXPECT_EQ(headless::exitStatus(), 1);

    headless::reset();
    headless::setStartFolder(root);
    ASSERT_TRUE(headless::start(nullptr));
    calls = 0;
    headless::onIdle([&calls] {
        calls++;
        return false;
    });
    headless::pushKeys({keys::ch('x'), keys::ESC});
    EXPECT_FALSE(headless::run()) << "stopped inside the exit: the program has exited";
    // A hook that has given up is not asked again.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(headless::pendingKeys(), 0u);
}

TEST_F(Headless, SettingsMadeBeforeStartHold)
{
    headless::setLargestBlock(0);
    EXPECT_FALSE(headless::start(nullptr)) << "no text buffer: the program ends at start-up";
    EXPECT_EQ(headless::exitStatus(), 1);

    headless::reset();
    headless::setStartFolder(root);
    headless::setStartVideoMode(0x5007);
    headless::setStartCursorShape(0x0B0C);
    headless::setEnvironment({"PATH=C:\\DOS", "TEMP=C:\\TEMP"});
    ASSERT_TRUE(headless::start(nullptr));
    EXPECT_EQ(headless::videoModeWord() & 0xFF, 7);
    // Eight bytes hold seven characters and the null, so "TEMP=C:\TEMP" becomes "TEMP=C:". The cut
    // still counts as success; only an index past the last string, here 2, fails.
    char buffer[8];
    EXPECT_EQ(environmentString(1, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "TEMP=C:") << "cut to the buffer";
    EXPECT_NE(environmentString(2, buffer, sizeof buffer), 0);
}

}  // namespace
