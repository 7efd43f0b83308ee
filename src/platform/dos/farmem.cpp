// Far blocks: DOS memory blocks (INT 21h 48h, 4Ah, 49h) outside the data
// segment; a block is its segment, reached with FS or a borrowed DS and ES
// while the core's near pointers stay offsets into the data segment.
#include "platform/dos/dos.h"
#include "platform/platform.h"
#include "platform/text.h"

static uint16_t paragraphsFor(uint16_t size)
{
    return (uint16_t)(((uint32_t)size + 15) / 16);
}

// Paragraphs DOS holds for a block: the size word of its arena header.
static uint16_t paragraphsOf(uint16_t segment)
{
    return farPeekWord((uint16_t)(segment - 1), 3);
}

// A block DOS has no room for comes from the data heap's reserve (left
// free beside the text buffer when DOS was short at start-up): a heap block
// with a paragraph inside it, which is a segment like any other.  The word
// below that paragraph holds the heap block's offset.
static int inData(FarBlock block)
{
    return (uint16_t)((uint16_t)block - dataSegment()) < 0x1000;
}

// Where a block in the data heap starts, as a near offset.
static uint32_t nearStart(FarBlock block)
{
    return (uint32_t)((uint16_t)block - dataSegment()) * 16;
}

static uint16_t *dataHeader(FarBlock block)
{
    return (uint16_t *)(uintptr_t)(nearStart(block) - 2);
}

// The offset of the first paragraph with room for the word below it.
static uint32_t paragraphIn(const unsigned char *heapBlock)
{
    return ((uint32_t)(uintptr_t)heapBlock + 2 + 15) & ~(uint32_t)15;
}

static FarBlock placeInData(unsigned char *heapBlock)
{
    uint32_t at = paragraphIn(heapBlock);
    ((uint16_t *)(uintptr_t)at)[-1] = (uint16_t)(uintptr_t)heapBlock;
    return (FarBlock)(uint16_t)(dataSegment() + at / 16);
}

static FarBlock allocateInData(uint16_t size)
{
    if (size > 0xFFFF - 18) return 0;
    unsigned char *p = (unsigned char *)allocateBlock((uint16_t)(size + 18));
    return p != 0 ? placeInData(p) : 0;
}

// Usable bytes of a block in the data heap, from its paragraph on.
static uint16_t dataBytes(FarBlock block)
{
    unsigned char *p = (unsigned char *)(uintptr_t)*dataHeader(block);
    return (uint16_t)(blockSize(p) - (nearStart(block) - (uint32_t)(uintptr_t)p));
}

static FarBlock allocateFromDos(uint16_t size)
{
    Registers r;
    uint16_t paragraphs = paragraphsFor(size) ? paragraphsFor(size) : 1;
    if (dosCallWith(&r, 0x4800, paragraphs, 0, 0) != 0) return 0;
    return (FarBlock)(r.eax & 0xFFFF);
}

FarBlock allocateFar(uint16_t size)
{
    FarBlock block = allocateFromDos(size);
    return block != 0 ? block : allocateInData(size);
}

void releaseFar(FarBlock block)
{
    if (block == 0) return;
    if (inData(block)) {
        releaseBlock((void *)(uintptr_t)*dataHeader(block));
        return;
    }
    Registers r;
    clearRegisters(&r);
    r.eax = 0x4900;
    r.es = (uint16_t)block;
    dosCall(&r);
}

// Whole paragraphs, 32 KB at a time, so a block of 65,535 bytes moves too;
// four bytes a move.
void copyParagraphs(uint16_t to, uint16_t from, uint16_t paragraphs)
{
    while (paragraphs > 0) {
        uint16_t step = paragraphs > 0x0800 ? 0x0800 : paragraphs;
        uint32_t length = (uint32_t)step * 4;
        __asm__ volatile("pushw %%ds\n\tpushw %%es\n\tmovw %w1, %%ds\n\tmovw %w2, %%es\n\t"
                         "xorl %%esi, %%esi\n\txorl %%edi, %%edi\n\tcld\n\trep movsl\n\t"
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

// A block in the data heap grows in place where the heap can; moved by the
// heap, its bytes go to the new block's paragraph.  Otherwise it moves to a
// fresh block, from DOS when DOS has one.
static FarBlock resizeInData(FarBlock block, uint16_t size)
{
    uint16_t have = dataBytes(block);
    if (size <= have) return block;
    unsigned char *p = (unsigned char *)(uintptr_t)*dataHeader(block);
    uint16_t skip = (uint16_t)(nearStart(block) - (uint32_t)(uintptr_t)p);
    unsigned char *q = size <= 0xFFFF - 18 ? (unsigned char *)resizeBlock(p, (uint16_t)(size + 18)) : 0;
    if (q == p) return block;
    if (q != 0) {
        // The bytes first, then the word below them, which may lie where
        // the bytes were.
        moveBytes((void *)(uintptr_t)paragraphIn(q), q + skip, have);
        return placeInData(q);
    }
    FarBlock moved = allocateFar(size);
    if (moved == 0) return 0;
    uint16_t whole = (uint16_t)(have & ~15u);
    copyParagraphs((uint16_t)moved, (uint16_t)block, (uint16_t)(whole / 16));
    farCopyIn(moved, whole, (const void *)(uintptr_t)(nearStart(block) + whole), (uint16_t)(have - whole));
    releaseFar(block);
    return moved;
}

FarBlock resizeFar(FarBlock block, uint16_t size)
{
    if (block == 0) return allocateFar(size);
    if (inData(block)) return resizeInData(block, size);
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

// Quicksort in one piece of assembly, with DS = ES = the block throughout:
// on a 386 the sort is most of what the Open File dialog costs, and each
// compare is then one REPE CMPSB and each swap a few moves of four bytes.
// The middle record waits at the left end as the pivot while two offsets
// close in from both sides and swap only the records on the wrong side.
// Records equal to the pivot stop both scans, so a block of equal records
// still halves.  The larger side waits on the stack and the smaller one goes
// on, which keeps the stack to a pair of words per halving (a -1 marks its
// end).  Bounds are byte offsets of records, not indexes, so no step
// multiplies; the right bound lies on the stack while its range splits.
//   BX left, and the pivot's place; DX right, then j; AX i; BP size.
void farSortRecords(FarBlock block, uint16_t count, uint16_t size)
{
    if (block == 0 || count < 2 || size == 0) return;
    uint32_t segment = (uint16_t)block, last = (uint32_t)(count - 1u) * size, width = size;
    __asm__ volatile(
        "pushl %%ebp\n\tpushw %%ds\n\tpushw %%es\n\t"
        "movw %w0, %%ds\n\tmovw %w0, %%es\n\tmovw %w2, %%bp\n\tcld\n\t"
        "xorw %%bx, %%bx\n\tpushw $-1\n"
        // Two records: in order, or swapped.
        "1:\tmovw %%dx, %%cx\n\tsubw %%bx, %%cx\n\tcmpw %%bp, %%cx\n\tja 10f\n\t"
        "movw %%bx, %%si\n\tmovw %%dx, %%di\n\tmovw %%bp, %%cx\n\trepe cmpsb\n\tjbe 7f\n\t"
        "movw %%bx, %%si\n\tmovw %%dx, %%di\n\tcalll 8f\n\tjmp 7f\n"
        // Three or more: the middle one to the left end.
        "10:\tpushw %%dx\n\tmovw %%dx, %%ax\n\tsubw %%bx, %%ax\n\txorw %%dx, %%dx\n\t"
        "divw %%bp\n\tshrw $1, %%ax\n\tmulw %%bp\n\taddw %%bx, %%ax\n\t"
        "movw %%ax, %%si\n\tmovw %%bx, %%di\n\tcalll 8f\n\t"
        "movw %%bx, %%ax\n\tmovw (%%esp), %%dx\n\taddw %%bp, %%dx\n"
        // i up past the records below the pivot, j down past those above.
        "2:\taddw %%bp, %%ax\n\tcmpw (%%esp), %%ax\n\tja 3f\n\t"
        "movw %%ax, %%si\n\tmovw %%bx, %%di\n\tmovw %%bp, %%cx\n\trepe cmpsb\n\tjb 2b\n"
        "3:\tsubw %%bp, %%dx\n\t"
        "movw %%dx, %%si\n\tmovw %%bx, %%di\n\tmovw %%bp, %%cx\n\trepe cmpsb\n\tja 3b\n\t"
        "cmpw %%dx, %%ax\n\tjae 4f\n\t"
        "movw %%ax, %%si\n\tmovw %%dx, %%di\n\tcalll 8f\n\tjmp 2b\n"
        // The pivot to j; SI the bytes left of it, DI those right of it.
        "4:\tcmpw %%bx, %%dx\n\tje 40f\n\tmovw %%bx, %%si\n\tmovw %%dx, %%di\n\tcalll 8f\n"
        "40:\tpopw %%cx\n\t"
        "movw %%dx, %%si\n\tsubw %%bx, %%si\n\tmovw %%cx, %%di\n\tsubw %%dx, %%di\n\t"
        "cmpw %%di, %%si\n\tjb 5f\n\t"
        "cmpw %%bp, %%si\n\tjbe 7f\n\t"
        "movw %%dx, %%ax\n\tsubw %%bp, %%ax\n\tpushw %%ax\n\tpushw %%bx\n\t"
        "cmpw %%bp, %%di\n\tjbe 7f\n\t"
        "movw %%dx, %%bx\n\taddw %%bp, %%bx\n\tmovw %%cx, %%dx\n\tjmp 1b\n"
        "5:\tcmpw %%bp, %%di\n\tjbe 6f\n\t"
        "pushw %%cx\n\tmovw %%dx, %%ax\n\taddw %%bp, %%ax\n\tpushw %%ax\n"
        "6:\tcmpw %%bp, %%si\n\tjbe 7f\n\tsubw %%bp, %%dx\n\tjmp 1b\n"
        // The next range kept, or the marker.
        "7:\tpopw %%bx\n\tcmpw $-1, %%bx\n\tje 9f\n\tpopw %%dx\n\tjmp 1b\n"
        // Swaps BP bytes at SI and DI: four at a time, then two, then one.
        "8:\tpushl %%eax\n\tmovw %%bp, %%cx\n\tshrw $2, %%cx\n\tjz 82f\n"
        "81:\tlodsl\n\txchgl %%eax, (%%di)\n\tmovl %%eax, -4(%%si)\n\taddw $4, %%di\n\tloop 81b\n"
        "82:\ttestw $2, %%bp\n\tjz 83f\n\t"
        "lodsw\n\txchgw %%ax, (%%di)\n\tmovw %%ax, -2(%%si)\n\taddw $2, %%di\n"
        "83:\ttestw $1, %%bp\n\tjz 84f\n\t"
        "movb (%%si), %%al\n\txchgb %%al, (%%di)\n\tmovb %%al, (%%si)\n"
        "84:\tpopl %%eax\n\tretl\n"
        "9:\tpopw %%es\n\tpopw %%ds\n\tpopl %%ebp"
        : "+a"(segment), "+d"(last), "+c"(width)
        :
        : "ebx", "esi", "edi", "memory", "cc");
}
