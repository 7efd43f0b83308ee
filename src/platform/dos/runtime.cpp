// What g++ emits calls to and libgcc would give: the memory functions and
// 64-bit division.  Debian's 32-bit libgcc cannot be used: it is 32-bit
// protected-mode code and hangs in real mode.  Only shifts, adds and
// compares are used on 64-bit values here, which g++ inlines.
#include <stdint.h>

extern "C" {

void *memcpy(void *destination, const void *source, uint32_t count)
{
    unsigned char *to = (unsigned char *)destination;
    const unsigned char *from = (const unsigned char *)source;
    while (count--) *to++ = *from++;
    return destination;
}

void *memmove(void *destination, const void *source, uint32_t count)
{
    unsigned char *to = (unsigned char *)destination;
    const unsigned char *from = (const unsigned char *)source;
    if (to < from) {
        while (count--) *to++ = *from++;
    } else {
        to += count;
        from += count;
        while (count--) *--to = *--from;
    }
    return destination;
}

void *memset(void *destination, int value, uint32_t count)
{
    unsigned char *to = (unsigned char *)destination;
    while (count--) *to++ = (unsigned char)value;
    return destination;
}

int memcmp(const void *a, const void *b, uint32_t count)
{
    const unsigned char *p = (const unsigned char *)a, *q = (const unsigned char *)b;
    for (; count; count--, p++, q++)
        if (*p != *q) return *p < *q ? -1 : 1;
    return 0;
}

uint32_t strlen(const char *text)
{
    uint32_t length = 0;
    while (text[length]) length++;
    return length;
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
