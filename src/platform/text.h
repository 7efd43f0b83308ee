// String and memory operations the core uses, written once for every target
// (the DOS build has no C library).  Bytes are unsigned; only the letters A
// to Z change case.
#ifndef BOOTPAD_TEXT_H
#define BOOTPAD_TEXT_H

#include <stdint.h>

// The most used helpers are in line: each is a call of the string
// instructions (memmove and the like) on DOS, and a call less for each
// adds up over a long file.
static inline uint16_t textLength(const char *text)
{
    return (uint16_t)__builtin_strlen(text);
}
void copyText(char *destination, const char *source);
// Copies at most size - 1 characters and always ends with a NUL.
void copyTextLimited(char *destination, const char *source, uint16_t size);
void appendText(char *destination, const char *source);
// Plain comparison of unsigned bytes: below 0, 0 or above 0.
int compareText(const char *a, const char *b);
// A to Z as a to z; every other byte as it is.
int lowerLetter(int character);
// The same with A to Z folded to a to z.
int compareNoCase(const char *a, const char *b);
// A to Z become a to z in place; all other bytes stay.
void toLowerCase(char *text);
void toUpperCase(char *text);
// First occurrence of a character, or null.
char *findChar(const char *text, int character);
// First occurrence of byte in count bytes at text, or null.
static inline const char *findByte(const char *text, int byte, uint16_t count)
{
    return count == 0 ? 0 : (const char *)__builtin_memchr(text, byte, count);
}
// A '*' or '?' in the text: a pattern, not one name.
bool hasWildcard(const char *text);
// Overlap-safe.
static inline void moveBytes(void *destination, const void *source, uint16_t count)
{
    if (destination != source && count != 0) __builtin_memmove(destination, source, count);
}
static inline void fillBytes(void *destination, uint8_t value, uint16_t count)
{
    if (count != 0) __builtin_memset(destination, value, count);
}
// Whether count bytes at a and b are the same.
static inline bool sameBytes(const void *a, const void *b, uint16_t count)
{
    return count == 0 || __builtin_memcmp(a, b, count) == 0;
}
// Decimal digits of value into buffer (at least 11 bytes); gives the length.
uint16_t formatUnsigned(char *buffer, uint32_t value);

#endif
