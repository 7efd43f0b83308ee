// String and memory helpers, written out so that the DOS build needs no C
// library and both targets behave byte for byte alike.  Moving, filling and
// measuring go to memmove, memset and strlen, which the DOS runtime gives
// with the 386's string instructions.
#include "platform/text.h"

void copyText(char *destination, const char *source)
{
    __builtin_memcpy(destination, source, textLength(source) + 1u);
}

void copyTextLimited(char *destination, const char *source, uint16_t size)
{
    if (size == 0) return;
    uint16_t i = 0;
    while (i + 1 < size && source[i] != 0) {
        destination[i] = source[i];
        i++;
    }
    destination[i] = 0;
}

void appendText(char *destination, const char *source)
{
    copyText(destination + textLength(destination), source);
}

int compareText(const char *a, const char *b)
{
    const unsigned char *x = (const unsigned char *)a, *y = (const unsigned char *)b;
    while (*x != 0 && *x == *y) {
        x++;
        y++;
    }
    return (int)*x - (int)*y;
}

int lowerLetter(int c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

int compareNoCase(const char *a, const char *b)
{
    const unsigned char *x = (const unsigned char *)a, *y = (const unsigned char *)b;
    while (*x != 0 && lowerLetter(*x) == lowerLetter(*y)) {
        x++;
        y++;
    }
    return lowerLetter(*x) - lowerLetter(*y);
}

void toLowerCase(char *text)
{
    for (; *text != 0; text++)
        if (*text >= 'A' && *text <= 'Z') *text = (char)(*text + ('a' - 'A'));
}

void toUpperCase(char *text)
{
    for (; *text != 0; text++)
        if (*text >= 'a' && *text <= 'z') *text = (char)(*text - ('a' - 'A'));
}

char *findChar(const char *text, int character)
{
    for (;; text++) {
        if (*text == (char)character) return (char *)text;
        if (*text == 0) return 0;
    }
}

bool hasWildcard(const char *text)
{
    return findChar(text, '*') != 0 || findChar(text, '?') != 0;
}

// The C library's own: on DOS the runtime's string instructions, on the
// host the library's.
uint16_t formatUnsigned(char *buffer, uint32_t value)
{
    char digits[11];
    uint16_t n = 0;
    do {
        digits[n++] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (uint16_t i = 0; i < n; i++) buffer[i] = digits[n - 1 - i];
    buffer[n] = 0;
    return n;
}
