// The DOS heap (platform/dos/memory.cpp), compiled for the host over an
// arena of the DOS heap's size.  The figure that matters: after the text
// buffer, the Open File dialog's blocks (screen copy, "Files Open:" list,
// two directory listings growing a record at a time, each filled again on
// a change of directory) still fit, with 1,000 entries between them.
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "platform/dos/heap.h"
#include "platform/platform.h"

// The allocator itself, built into this test instead of the host's.
#include "platform/dos/memory.cpp"

namespace {

// Heap of BOOTPAD.EXE: 64 KB less 8 KB of stack and about 8 KB of data.
constexpr uint32_t DOS_HEAP_BYTES = 0xE000 - 0x2100;
constexpr uint16_t ENTRY = 14, RECORD = 164;

struct Arena {
    alignas(4) unsigned char bytes[0x10000];
    explicit Arena(uint32_t size) { initialiseHeap(bytes, size); }
};

void fill(void *block, uint16_t from, uint16_t to, uint8_t seed)
{
    for (uint16_t i = from; i < to; i++) ((uint8_t *)block)[i] = (uint8_t)(seed + i * 7);
}

bool holds(const void *block, uint16_t to, uint8_t seed)
{
    for (uint16_t i = 0; i < to; i++)
        if (((const uint8_t *)block)[i] != (uint8_t)(seed + i * 7)) return false;
    return true;
}

// A listing read the way the dialog reads one: one record more each time.
void *growListing(void *block, int entries, uint8_t seed, int *kept)
{
    *kept = 0;
    for (int n = 1; n <= entries; n++) {
        void *grown = resizeBlock(block, (uint16_t)(n * ENTRY));
        if (grown == nullptr) break;
        block = grown;
        fill(block, (uint16_t)((n - 1) * ENTRY), (uint16_t)(n * ENTRY), seed);
        *kept = n;
    }
    return block;
}

TEST(DosHeap, TextBufferLeavesRoomForTheDialogWithListingsOfAThousand)
{
    static Arena arena(DOS_HEAP_BYTES);
    void *text = largestFreeBlock();
    ASSERT_NE(text, nullptr);
    EXPECT_GE(blockSize(text), 24000);
    EXPECT_LE(blockSize(text), DOS_HEAP_BYTES - HEAP_RESERVE);

    void *table = nullptr;
    for (int files = 1; files <= 12; files++) {
        table = resizeBlock(table, (uint16_t)(files * RECORD));
        ASSERT_NE(table, nullptr) << files << " files";
    }
    void *copy = allocateBlock(4000);
    void *open = allocateBlock(12 * ENTRY);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(open, nullptr);

    int kept = 0;
    // A folder of 200 subdirectories and 1,000 files.
    void *directories = growListing(nullptr, 200, 1, &kept);
    EXPECT_EQ(kept, 200);
    void *files = growListing(nullptr, 1000, 2, &kept);
    EXPECT_EQ(kept, 1000);
    // A change of directory fills both panes again, one after the other.
    for (int round = 0; round < 3; round++) {
        releaseBlock(directories);
        directories = growListing(nullptr, 200, (uint8_t)(3 + round), &kept);
        EXPECT_EQ(kept, 200) << "directories, round " << round;
        releaseBlock(files);
        files = growListing(nullptr, 1000, (uint8_t)(7 + round), &kept);
        EXPECT_EQ(kept, 1000) << "files, round " << round;
        EXPECT_TRUE(holds(directories, 200 * ENTRY, (uint8_t)(3 + round)));
        EXPECT_TRUE(holds(files, 1000 * ENTRY, (uint8_t)(7 + round)));
    }
    for (void *block : {directories, files, open, copy}) releaseBlock(block);

    // Everything given back joins up again: the same dialog fits once more.
    void *again = allocateBlock((uint16_t)(HEAP_RESERVE - 12 * RECORD - 64));
    EXPECT_NE(again, nullptr);
    releaseBlock(again);
    releaseBlock(table);
    releaseBlock(text);
    EXPECT_NE(allocateBlock((uint16_t)(DOS_HEAP_BYTES - 4)), nullptr);
}

TEST(DosHeap, ResizingKeepsContentsAndFailureKeepsTheBlock)
{
    static Arena arena(4096);
    void *a = allocateBlock(100), *b = allocateBlock(100), *c = allocateBlock(100);
    ASSERT_TRUE(a && b && c);
    fill(b, 0, 100, 9);
    // Grows in place into a freed neighbour, downwards into a freed one,
    // and moves when boxed in; the bytes go along every time.
    releaseBlock(c);
    void *grown = resizeBlock(b, 300);
    EXPECT_EQ(grown, b);
    EXPECT_TRUE(holds(grown, 100, 9));
    releaseBlock(a);
    void *slid = resizeBlock(grown, 3000);
    ASSERT_NE(slid, nullptr);
    EXPECT_TRUE(holds(slid, 100, 9));
    void *blocker = allocateBlock(500);
    ASSERT_NE(blocker, nullptr);
    fill(slid, 0, 3000, 4);
    EXPECT_EQ(resizeBlock(slid, 4000), nullptr);
    EXPECT_TRUE(holds(slid, 3000, 4));
    EXPECT_EQ(blockSize(slid), 3000);
    void *shrunk = resizeBlock(slid, 10);
    EXPECT_EQ(shrunk, slid);
    EXPECT_TRUE(holds(shrunk, 10, 4));
    EXPECT_NE(allocateBlock(2000), nullptr);
    EXPECT_EQ(allocateBlock(65535), nullptr);
    releaseBlock(nullptr);
}

TEST(DosHeap, SmallHeapGivesTheTextBufferEverything)
{
    static Arena arena(20000);
    void *text = largestFreeBlock();
    ASSERT_NE(text, nullptr);
    EXPECT_GE(blockSize(text), 19990);
    EXPECT_EQ(allocateBlock(16), nullptr);
    EXPECT_EQ(largestFreeBlock(), nullptr);
}

}  // namespace
