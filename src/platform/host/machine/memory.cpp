// Memory blocks over malloc.  Each block carries a header with its size, so
// blockSize answers for every block, and links into a list of live blocks,
// so a test run stopped halfway can be cleaned up before the next one.
#include "platform/host/machine/memory.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace {

// Hands out malloc blocks with a Header just before the pointer the caller gets, the headers
// chained in a doubly linked list. headerOf steps back from a caller's pointer to its header,
// while link and unlink keep liveList and liveCount in step as blocks come, move and go. The far
// functions use the same blocks through a handle that is the block's address, with farBytes
// checking each range against the header's size. Limits set through hostmem steer the allocating
// calls.
struct alignas(16) Header {
    Header *previous;
    Header *next;
    uint32_t size;
    uint32_t magic;
};

constexpr uint32_t BLOCK_MAGIC = 0xB007B10C;

Header *liveList;
int liveCount;
uint16_t largestSize = 65535;
int failFrom;
int callCount;

Header *headerOf(const void *block)
{
    return (Header *)((char *)block - sizeof(Header));
}

void link(Header *h)
{
    h->previous = nullptr;
    h->next = liveList;
    if (liveList) liveList->previous = h;
    liveList = h;
    liveCount++;
}

void unlink(Header *h)
{
    if (h->previous)
        h->previous->next = h->next;
    else
        liveList = h->next;
    if (h->next) h->next->previous = h->previous;
    liveCount--;
}

void *newBlock(uint16_t size)
{
    Header *h = (Header *)malloc(sizeof(Header) + size);
    if (!h) return nullptr;
    h->size = size;
    h->magic = BLOCK_MAGIC;
    link(h);
    // alignas makes sizeof(Header) a multiple of 16, so the caller's pointer keeps malloc's
    // alignment up to 16 bytes.
    return h + 1;
}

// Counts an allocation call; false when the test wants it to fail.
bool allowed()
{
    callCount++;
    // callCount already includes this call: with failFrom 3, calls 1 and 2 pass, and the third and
    // later ones fail.
    return failFrom == 0 || callCount < failFrom;
}

}  // namespace

void *largestFreeBlock(void)
{
    // Skips allowed(), so this call is neither counted nor made to fail by failFrom.
    if (largestSize == 0) return nullptr;
    return newBlock(largestSize);
}

uint16_t blockSize(const void *block)
{
    if (!block) return 0;
    return (uint16_t)headerOf(block)->size;
}

void *allocateBlock(uint16_t size)
{
    if (!allowed()) return nullptr;
    return newBlock(size);
}

void *resizeBlock(void *block, uint16_t size)
{
    if (!block) return allocateBlock(size);
    if (!allowed()) return nullptr;
    Header *h = headerOf(block);
    // Off the list before realloc: if the block moved, its neighbours or liveList would still
    // point at the old address.
    unlink(h);
    Header *moved = (Header *)realloc(h, sizeof(Header) + size);
    if (!moved) {
        // A failed realloc leaves the old block intact, so it is linked again, now at the head,
        // and the caller still owns it.
        link(h);
        return nullptr;
    }
    moved->size = size;
    link(moved);
    return moved + 1;
}

void releaseBlock(void *block)
{
    if (!block) return;
    Header *h = headerOf(block);
    if (h->magic != BLOCK_MAGIC) abort();
    h->magic = 0;
    unlink(h);
    free(h);
}

// Far blocks are blocks of the same kind, so the tests' failure counts and
// the live list cover them too.
FarBlock allocateFar(uint16_t size)
{
    return (FarBlock)allocateBlock(size);
}

FarBlock resizeFar(FarBlock block, uint16_t size)
{
    return (FarBlock)resizeBlock((void *)block, size);
}

void releaseFar(FarBlock block)
{
    releaseBlock((void *)block);
}

static char *farBytes(FarBlock block, uint16_t offset, uint32_t count)
{
    // The sum is made in 32 bits, so offset 65,535 with count 2 gives 65,537 instead of wrapping.
    // A range ending exactly at the block's size passes.
    if (block == 0 || (uint32_t)offset + count > headerOf((void *)block)->size) abort();
    return (char *)block + offset;
}

void farCopyIn(FarBlock block, uint16_t offset, const void *from, uint16_t count)
{
    memcpy(farBytes(block, offset, count), from, count);
}

// Plain read-only data on the host.
void copyProgramText(void *to, const void *from, uint16_t count)
{
    memcpy(to, from, count);
}

void farCopyOut(void *to, FarBlock block, uint16_t offset, uint16_t count)
{
    memcpy(to, farBytes(block, offset, count), count);
}

void farMove(FarBlock block, uint16_t to, uint16_t from, uint16_t count)
{
    memmove(farBytes(block, to, count), farBytes(block, from, count), count);
}

int farCompareText(FarBlock block, uint16_t first, uint16_t second)
{
    const unsigned char *a = (const unsigned char *)farBytes(block, first, 0);
    const unsigned char *b = (const unsigned char *)farBytes(block, second, 0);
    while (*a != 0 && *a == *b) a++, b++;
    // Unsigned bytes: characters from 80h up sort after ASCII, and a text sorts after its own
    // prefix.
    return *a - *b;
}

void farSortRecords(FarBlock block, uint16_t count, uint16_t size)
{
    if (count < 2) return;
    unsigned char *base = (unsigned char *)farBytes(block, 0, (uint16_t)(count * size));
    std::vector<std::vector<unsigned char>> records;
    for (uint16_t i = 0; i < count; i++) records.emplace_back(base + i * size, base + (i + 1) * size);
    // Vectors compare byte by byte from the front, so the whole record is the key and equal
    // records are interchangeable.
    std::sort(records.begin(), records.end());
    for (uint16_t i = 0; i < count; i++) memcpy(base + i * size, records[i].data(), size);
}

void farSwap(FarBlock block, uint16_t first, uint16_t second, uint16_t count)
{
    unsigned char *a = (unsigned char *)farBytes(block, first, count);
    unsigned char *b = (unsigned char *)farBytes(block, second, count);
    for (uint16_t i = 0; i < count; i++) std::swap(a[i], b[i]);
}

namespace hostmem {

void setLargestBlock(uint16_t size) { largestSize = size; }
void failAllocationsFrom(int n) { failFrom = n < 0 ? 0 : n; }
void resetCount() { callCount = 0; }
int liveBlocks() { return liveCount; }

void releaseAll()
{
    while (liveList) releaseBlock(liveList + 1);
}

void reset()
{
    // Only limits and the count change; live blocks stay until releaseAll.
    largestSize = 65535;
    failFrom = 0;
    callCount = 0;
}

}  // namespace hostmem
