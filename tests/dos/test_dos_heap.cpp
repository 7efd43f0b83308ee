// The DOS heap (platform/dos/memory.cpp), compiled for the host over an
// arena of the DOS heap's size.  The text buffer takes it whole: the blocks
// beside the text are far blocks.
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

TEST(DosHeap, TextBufferTakesTheHeapWhole)
{
    static Arena arena(DOS_HEAP_BYTES);
    void *text = largestFreeBlock();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(blockSize(text), DOS_HEAP_BYTES - 4);
    EXPECT_EQ(allocateBlock(16), nullptr);
    EXPECT_EQ(largestFreeBlock(), nullptr);
    releaseBlock(text);
    EXPECT_NE(allocateBlock((uint16_t)(DOS_HEAP_BYTES - 4)), nullptr);
}

// With a reserve the text buffer leaves it free above itself, for blocks
// taken and grown later; a heap too small to share goes to the text whole.
TEST(DosHeap, AReserveStaysFreeBesideTheTextBuffer)
{
    static Arena arena(DOS_HEAP_BYTES);
    reserveHeap(8192);
    void *text = largestFreeBlock();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(blockSize(text), DOS_HEAP_BYTES - 8192 - 4);
    void *far = allocateBlock(4000);
    ASSERT_NE(far, nullptr);
    EXPECT_GT((uint8_t *)far, (uint8_t *)text);
    void *grown = resizeBlock(far, 8000);
    EXPECT_EQ(grown, far) << "grows in place into the reserve";
    EXPECT_EQ(allocateBlock(200), nullptr);
    releaseBlock(grown);
    releaseBlock(text);

    static Arena small(12000);
    reserveHeap(8192);
    text = largestFreeBlock();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(blockSize(text), 12000 - 4);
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
    releaseBlock(text);
    static Arena none(8);
    EXPECT_EQ(largestFreeBlock(), nullptr) << "no heap at all";
    EXPECT_EQ(largestFreeBlock(), nullptr);
}

}  // namespace
