// Far blocks: DOS memory blocks (INT 21h 48h, 4Ah, 49h) outside the data
// segment; a block is its segment, reached with FS or a borrowed DS and ES
// while the core's near pointers stay offsets into the data segment.
#include "platform/dos/dos.h"
#include "platform/platform.h"

static uint16_t paragraphsFor(uint16_t size)
{
    return (uint16_t)(((uint32_t)size + 15) / 16);
}

// Paragraphs DOS holds for a block: the size word of its arena header.
static uint16_t paragraphsOf(uint16_t segment)
{
    return farPeekWord((uint16_t)(segment - 1), 3);
}

FarBlock allocateFar(uint16_t size)
{
    Registers r;
    clearRegisters(&r);
    r.eax = 0x4800;
    r.ebx = paragraphsFor(size) ? paragraphsFor(size) : 1;
    if (dosCall(&r) != 0) return 0;
    return (FarBlock)(r.eax & 0xFFFF);
}

void releaseFar(FarBlock block)
{
    if (block == 0) return;
    Registers r;
    clearRegisters(&r);
    r.eax = 0x4900;
    r.es = (uint16_t)block;
    dosCall(&r);
}

// Whole paragraphs, 32 KB at a time, so a block of 65,535 bytes moves too.
static void copyParagraphs(uint16_t to, uint16_t from, uint16_t paragraphs)
{
    while (paragraphs > 0) {
        uint16_t step = paragraphs > 0x0800 ? 0x0800 : paragraphs;
        uint32_t length = (uint32_t)step * 16;
        __asm__ volatile("pushw %%ds\n\tpushw %%es\n\tmovw %w1, %%ds\n\tmovw %w2, %%es\n\t"
                         "xorl %%esi, %%esi\n\txorl %%edi, %%edi\n\tcld\n\trep movsb\n\t"
                         "popw %%es\n\tpopw %%ds"
                         : "+c"(length)
                         : "r"(from), "r"(to)
                         : "esi", "edi", "memory");
        paragraphs = (uint16_t)(paragraphs - step);
        from = (uint16_t)(from + step);
        to = (uint16_t)(to + step);
    }
}

// Sets a block to paragraphs in place: 0 when DOS did.
static int setParagraphs(FarBlock block, uint16_t paragraphs)
{
    Registers r;
    clearRegisters(&r);
    r.eax = 0x4A00;
    r.ebx = paragraphs;
    r.es = (uint16_t)block;
    return dosCall(&r);
}

FarBlock resizeFar(FarBlock block, uint16_t size)
{
    if (block == 0) return allocateFar(size);
    uint16_t want = paragraphsFor(size) ? paragraphsFor(size) : 1;
    uint16_t have = paragraphsOf((uint16_t)block);
    if (want == have) return block;
    if (setParagraphs(block, want) == 0) return block;
    if (want < have) return block;
    // DOS grows a block it cannot grow enough as far as it can: give that
    // back, or the copy below finds no room.
    setParagraphs(block, have);
    FarBlock moved = allocateFar(size);
    if (moved == 0) return 0;
    copyParagraphs((uint16_t)moved, (uint16_t)block, have);
    releaseFar(block);
    return moved;
}

void farCopyIn(FarBlock block, uint16_t offset, const void *from, uint16_t count)
{
    uint32_t target = offset, length = count;
    __asm__ volatile("pushw %%es\n\tmovw %w3, %%es\n\tcld\n\trep movsb\n\tpopw %%es"
                     : "+D"(target), "+S"(from), "+c"(length)
                     : "r"((uint16_t)block)
                     : "memory");
}

void farCopyOut(void *to, FarBlock block, uint16_t offset, uint16_t count)
{
    uint32_t source = offset, length = count;
    __asm__ volatile("pushw %%ds\n\tmovw %w3, %%ds\n\tcld\n\trep movsb\n\tpopw %%ds"
                     : "+D"(to), "+S"(source), "+c"(length)
                     : "r"((uint16_t)block)
                     : "memory");
}

void farMove(FarBlock block, uint16_t to, uint16_t from, uint16_t count)
{
    if (count == 0 || to == from) return;
    uint32_t target = to, source = from, length = count;
    if (to > from) {
        target += count - 1u;
        source += count - 1u;
        __asm__ volatile("pushw %%ds\n\tpushw %%es\n\tmovw %w3, %%ds\n\tmovw %w3, %%es\n\t"
                         "std\n\trep movsb\n\tcld\n\tpopw %%es\n\tpopw %%ds"
                         : "+D"(target), "+S"(source), "+c"(length)
                         : "r"((uint16_t)block)
                         : "memory");
    } else {
        __asm__ volatile("pushw %%ds\n\tpushw %%es\n\tmovw %w3, %%ds\n\tmovw %w3, %%es\n\t"
                         "cld\n\trep movsb\n\tpopw %%es\n\tpopw %%ds"
                         : "+D"(target), "+S"(source), "+c"(length)
                         : "r"((uint16_t)block)
                         : "memory");
    }
}

// LODSB and SCASB with DS = ES = the block, up to the first difference or
// the NUL; then the two bytes there give the order.
int farCompareText(FarBlock block, uint16_t first, uint16_t second)
{
    uint32_t a = first, b = second, byte = 0;
    __asm__ volatile("pushw %%ds\n\tpushw %%es\n\tmovw %w3, %%ds\n\tmovw %w3, %%es\n"
                     "1:\tlodsb\n\tscasb\n\tjne 2f\n\ttestb %%al, %%al\n\tjnz 1b\n"
                     "2:\tpopw %%es\n\tpopw %%ds"
                     : "+S"(a), "+D"(b), "+a"(byte)
                     : "r"((uint16_t)block)
                     : "memory", "cc");
    uint8_t left = (uint8_t)byte, right = farPeekByte((uint16_t)block, (uint16_t)(b - 1));
    return (int)left - (int)right;
}

// A word at a time through AX, with DS = the block; an odd last byte alone.
void farSwap(FarBlock block, uint16_t first, uint16_t second, uint16_t count)
{
    if (count == 0 || first == second) return;
    uint32_t a = first, b = second, words = count / 2u;
    if (words != 0)
        __asm__ volatile("pushw %%ds\n\tmovw %w3, %%ds\n"
                         "1:\tmovw (%%si), %%ax\n\txchgw %%ax, (%%di)\n\tmovw %%ax, (%%si)\n\t"
                         "addw $2, %%si\n\taddw $2, %%di\n\tloop 1b\n\tpopw %%ds"
                         : "+S"(a), "+D"(b), "+c"(words)
                         : "r"((uint16_t)block)
                         : "ax", "memory", "cc");
    if (count % 2u != 0) {
        uint16_t last = (uint16_t)(count - 1u);
        uint8_t x, y;
        farCopyOut(&x, block, (uint16_t)(first + last), 1);
        farCopyOut(&y, block, (uint16_t)(second + last), 1);
        farCopyIn(block, (uint16_t)(first + last), &y, 1);
        farCopyIn(block, (uint16_t)(second + last), &x, 1);
    }
}

// The records at two offsets compared by REPE CMPSB with ES = the block and
// the source read through ES too: the flags of the last byte give the order.
static inline int compareRecords(uint16_t segment, uint16_t first, uint16_t second, uint16_t size)
{
    uint32_t a = first, b = second, length = size;
    uint8_t above, below;
    __asm__ volatile("pushw %%es\n\tmovw %w5, %%es\n\tcld\n\t"
                     "repe cmpsb %%es:(%%di), %%es:(%%si)\n\tseta %3\n\tsetb %4\n\tpopw %%es"
                     : "+S"(a), "+D"(b), "+c"(length), "=&q"(above), "=&q"(below)
                     : "r"(segment)
                     : "memory", "cc");
    return (int)above - (int)below;
}

// Quicksort around the middle record, which waits at the left end while two
// indexes close in from both sides and swap only the records on the wrong
// side.  Records equal to the pivot stop both scans, so a block of equal
// records still halves.  The smaller side recurses and the larger one loops,
// which keeps the stack to a few frames whatever the order.  Compares and
// swaps are inline string instructions: a call apiece would cost more than
// the compare itself on a 386.
static void sortRange(uint16_t segment, int left, int right, uint16_t size)
{
    while (left < right) {
        farSwap(segment, (uint16_t)(left * size), (uint16_t)((left + right) / 2 * size), size);
        uint16_t pivot = (uint16_t)(left * size);
        int i = left, j = right + 1;
        for (;;) {
            do i++;
            while (i <= right && compareRecords(segment, (uint16_t)(i * size), pivot, size) < 0);
            do j--;
            while (compareRecords(segment, (uint16_t)(j * size), pivot, size) > 0);
            if (i >= j) break;
            farSwap(segment, (uint16_t)(i * size), (uint16_t)(j * size), size);
        }
        farSwap(segment, (uint16_t)(left * size), (uint16_t)(j * size), size);
        if (j - left < right - j) {
            sortRange(segment, left, j - 1, size);
            left = j + 1;
        } else {
            sortRange(segment, j + 1, right, size);
            right = j - 1;
        }
    }
}

void farSortRecords(FarBlock block, uint16_t count, uint16_t size)
{
    if (block == 0 || count < 2 || size == 0) return;
    sortRange((uint16_t)block, 0, count - 1, size);
}
