// The data heap: one arena between the program's data and its stack, cut
// into blocks that each start with a 4-byte header (total size, used flag).
// The text buffer takes it whole; the blocks beside the text are far blocks
// outside the data segment (farmem.cpp).  A block that must move to grow goes to the top
// of the highest free gap that holds it, and a block may grow downwards
// into a free neighbour, so that listings growing one record at a time do
// not leave copies of themselves behind.
#include "platform/dos/heap.h"

#include "platform/platform.h"
#include "platform/text.h"

struct BlockHeader {
    uint16_t size;  // whole block, header included, a multiple of 4
    uint16_t used;
};

enum { HEADER_BYTES = 4, SMALLEST_SPLIT = 16 };

static unsigned char *heapBase;
static uint32_t heapBytes;
static uint32_t reservedBytes;

static BlockHeader *blockAt(uint32_t offset)
{
    return (BlockHeader *)(void *)(heapBase + offset);
}

static uint32_t offsetOf(const BlockHeader *header)
{
    return (uint32_t)((const unsigned char *)header - heapBase);
}

static BlockHeader *headerOf(const void *block)
{
    return (BlockHeader *)(void *)((unsigned char *)block - HEADER_BYTES);
}

static void *payload(BlockHeader *header)
{
    return (unsigned char *)header + HEADER_BYTES;
}

static BlockHeader *following(BlockHeader *header)
{
    uint32_t offset = offsetOf(header) + header->size;
    return offset < heapBytes ? blockAt(offset) : 0;
}

static BlockHeader *preceding(BlockHeader *header)
{
    BlockHeader *previous = 0;
    for (BlockHeader *walk = blockAt(0); walk != header; walk = following(walk)) previous = walk;
    return previous;
}

// Bytes a block of size usable bytes occupies; 0 when it can never fit.
static uint32_t neededBytes(uint16_t size)
{
    uint32_t need = (((uint32_t)size + 3) & ~(uint32_t)3) + HEADER_BYTES;
    return need > heapBytes || need > 0xFFFC ? 0 : need;
}

static void mergeFree(void)
{
    for (BlockHeader *walk = blockAt(0); walk != 0; walk = following(walk)) {
        BlockHeader *next;
        while (!walk->used && (next = following(walk)) != 0 && !next->used)
            walk->size = (uint16_t)(walk->size + next->size);
    }
}

// Cuts a used block down to need bytes; the rest becomes a free block.
static void trimBlock(BlockHeader *header, uint32_t need)
{
    if (header->size - need < SMALLEST_SPLIT) return;
    BlockHeader *rest = blockAt(offsetOf(header) + need);
    rest->size = (uint16_t)(header->size - need);
    rest->used = 0;
    header->size = (uint16_t)need;
    mergeFree();
}

// Takes need bytes from the bottom of a free block.
static BlockHeader *takeLow(BlockHeader *header, uint32_t need)
{
    header->used = 1;
    trimBlock(header, need);
    return header;
}

// Takes need bytes from the top of a free block.
static BlockHeader *takeHigh(BlockHeader *header, uint32_t need)
{
    if (header->size - need < SMALLEST_SPLIT) return takeLow(header, need);
    BlockHeader *top = blockAt(offsetOf(header) + header->size - need);
    header->size = (uint16_t)(header->size - need);
    top->size = (uint16_t)need;
    top->used = 1;
    return top;
}

void initialiseHeap(void *start, uint32_t bytes)
{
    heapBase = (unsigned char *)start;
    heapBytes = bytes > 0xFFFC ? 0xFFFC : bytes & ~(uint32_t)3;
    if (heapBytes < SMALLEST_SPLIT) heapBytes = 0;
    if (heapBytes == 0) return;
    blockAt(0)->size = (uint16_t)heapBytes;
    blockAt(0)->used = 0;
    reservedBytes = 0;
}

void reserveHeap(uint16_t bytes)
{
    reservedBytes = ((uint32_t)bytes + 3) & ~(uint32_t)3;
}

void *largestFreeBlock(void)
{
    if (heapBytes == 0) return 0;
    mergeFree();
    BlockHeader *largest = 0;
    for (BlockHeader *walk = blockAt(0); walk != 0; walk = following(walk))
        if (!walk->used && (largest == 0 || walk->size > largest->size)) largest = walk;
    if (largest == 0 || largest->size <= HEADER_BYTES) return 0;
    // The reserve stays free above the block while the block keeps most.
    uint32_t take = largest->size;
    if (reservedBytes != 0 && take >= 2 * reservedBytes) take -= reservedBytes;
    return payload(takeLow(largest, take));
}

uint16_t blockSize(const void *block)
{
    return block ? (uint16_t)(headerOf(block)->size - HEADER_BYTES) : 0;
}

void *allocateBlock(uint16_t size)
{
    uint32_t need = neededBytes(size);
    if (need == 0) return 0;
    mergeFree();
    for (BlockHeader *walk = blockAt(0); walk != 0; walk = following(walk))
        if (!walk->used && walk->size >= need) return payload(takeLow(walk, need));
    return 0;
}

void *resizeBlock(void *block, uint16_t size)
{
    if (block == 0) return allocateBlock(size);
    uint32_t need = neededBytes(size);
    if (need == 0) return 0;
    mergeFree();
    BlockHeader *header = headerOf(block);
    if (header->size >= need) {
        trimBlock(header, need);
        return block;
    }
    BlockHeader *next = following(header);
    uint32_t above = next && !next->used ? next->size : 0;
    if (header->size + above >= need) {
        header->size = (uint16_t)(header->size + above);
        trimBlock(header, need);
        return block;
    }
    BlockHeader *previous = preceding(header);
    uint32_t below = previous && !previous->used ? previous->size : 0;
    if (below + header->size + above >= need) {
        uint16_t keep = (uint16_t)(header->size - HEADER_BYTES);
        previous->size = (uint16_t)(below + header->size + above);
        previous->used = 1;
        void *moved = payload(previous);
        moveBytes(moved, block, keep);
        trimBlock(previous, need);
        return moved;
    }
    BlockHeader *gap = 0;
    for (BlockHeader *walk = blockAt(0); walk != 0; walk = following(walk))
        if (!walk->used && walk->size >= need) gap = walk;
    if (gap == 0) return 0;
    BlockHeader *fresh = takeHigh(gap, need);
    uint16_t keep = (uint16_t)(header->size - HEADER_BYTES);
    moveBytes(payload(fresh), block, keep);
    header->used = 0;
    mergeFree();
    return payload(fresh);
}

void releaseBlock(void *block)
{
    if (block == 0) return;
    headerOf(block)->used = 0;
    mergeFree();
}
