// What g++ emits calls to and libgcc would give: the memory functions and
// 64-bit division.  Debian's 32-bit libgcc cannot be used: it is 32-bit
// protected-mode code and hangs in real mode.  Only shifts, adds and
// compares are used on 64-bit values here, which g++ inlines.
#include <stdint.h>

extern "C" {

// The string instructions do the work: on a 386 a REP MOVSD moves four
// bytes in a few clocks where a loop of single bytes takes a dozen per byte.
// DF is clear throughout the program (start-up clears it, every STD is
// followed by a CLD).

void *memcpy(void *destination, const void *source, uint32_t count)
{
    void *to = destination;
    uint32_t rest = count & 3;
    count >>= 2;
    __asm__ volatile("rep movsl\n\tmovl %3, %%ecx\n\trep movsb"
                     : "+D"(to), "+S"(source), "+c"(count)
                     : "r"(rest)
                     : "memory");
    return destination;
}

void *memmove(void *destination, const void *source, uint32_t count)
{
    if ((uintptr_t)destination <= (uintptr_t)source ||
        (uintptr_t)destination >= (uintptr_t)source + count)
        return memcpy(destination, source, count);
    // Overlapping with the target above: backwards, last byte first.
    void *to = (unsigned char *)destination + count - 1;
    const void *from = (const unsigned char *)source + count - 1;
    __asm__ volatile("std\n\trep movsb\n\tcld" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
    return destination;
}

void *memset(void *destination, int value, uint32_t count)
{
    void *to = destination;
    uint32_t pattern = (uint8_t)value * 0x01010101u, rest = count & 3;
    count >>= 2;
    __asm__ volatile("rep stosl\n\tmovl %3, %%ecx\n\trep stosb"
                     : "+D"(to), "+c"(count), "+a"(pattern)
                     : "r"(rest)
                     : "memory");
    return destination;
}

int memcmp(const void *a, const void *b, uint32_t count)
{
    if (count == 0) return 0;
    const unsigned char *p = (const unsigned char *)a, *q = (const unsigned char *)b;
    // REPE CMPSB stops one past the first difference (or the end).
    __asm__ volatile("repe cmpsb" : "+S"(p), "+D"(q), "+c"(count) : : "memory", "cc");
    if (p[-1] == q[-1]) return 0;
    return p[-1] < q[-1] ? -1 : 1;
}

void *memchr(const void *text, int value, uint32_t count)
{
    if (count == 0) return 0;
    const unsigned char *at = (const unsigned char *)text;
    // REPNE SCASB stops one past the byte it found (or at the end).
    __asm__ volatile("repne scasb" : "+D"(at), "+c"(count) : "a"(value) : "memory", "cc");
    return at[-1] == (unsigned char)value ? (void *)(at - 1) : 0;
}

uint32_t strlen(const char *text)
{
    const char *at = text;
    uint32_t count = 0xFFFFFFFFu;
    __asm__ volatile("repne scasb" : "+D"(at), "+c"(count) : "a"(0) : "memory", "cc");
    return (uint32_t)(at - text) - 1;
}

// Restoring shift-and-subtract division; a zero divisor gives all ones,
// as no trap handler exists to report it.
uint64_t __udivmoddi4(uint64_t dividend, uint64_t divisor, uint64_t *remainder)
{
    uint64_t quotient = 0, rest = 0;
    if (divisor == 0) {
        if (remainder) *remainder = dividend;
        return ~(uint64_t)0;
    }
    for (int bit = 63; bit >= 0; bit--) {
        rest = (rest << 1) | ((dividend >> bit) & 1);
        if (rest >= divisor) {
            rest -= divisor;
            quotient |= (uint64_t)1 << bit;
        }
    }
    if (remainder) *remainder = rest;
    return quotient;
}

uint64_t __udivdi3(uint64_t a, uint64_t b) { return __udivmoddi4(a, b, 0); }

uint64_t __umoddi3(uint64_t a, uint64_t b)
{
    uint64_t rest;
    __udivmoddi4(a, b, &rest);
    return rest;
}

static uint64_t magnitude(int64_t value)
{
    return value < 0 ? (uint64_t)0 - (uint64_t)value : (uint64_t)value;
}

int64_t __divdi3(int64_t a, int64_t b)
{
    uint64_t quotient = __udivmoddi4(magnitude(a), magnitude(b), 0);
    return (a < 0) != (b < 0) ? (int64_t)((uint64_t)0 - quotient) : (int64_t)quotient;
}

int64_t __moddi3(int64_t a, int64_t b)
{
    uint64_t rest;
    __udivmoddi4(magnitude(a), magnitude(b), &rest);
    return a < 0 ? (int64_t)((uint64_t)0 - rest) : (int64_t)rest;
}

int __popcountsi2(uint32_t value)
{
    int count = 0;
    for (; value; value &= value - 1) count++;
    return count;
}

int __popcountdi2(uint64_t value)
{
    return __popcountsi2((uint32_t)value) + __popcountsi2((uint32_t)(value >> 32));
}

}
