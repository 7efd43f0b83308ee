// Double arithmetic on the bits of IEEE doubles (softfloat.cpp): the DOS
// build's libgcc helpers, and what the host tests check against hardware.
#ifndef BOOTPAD_DOS_SOFTFLOAT_H
#define BOOTPAD_DOS_SOFTFLOAT_H

#include <stdint.h>

uint64_t softAdd(uint64_t a, uint64_t b);
uint64_t softSubtract(uint64_t a, uint64_t b);
uint64_t softMultiply(uint64_t a, uint64_t b);
uint64_t softDivide(uint64_t a, uint64_t b);
// Below 0, 0 or above 0; unordered when either is a NaN.
int softCompare(uint64_t a, uint64_t b, int unordered);
uint64_t softFromInt(int32_t value);
uint64_t softFromUnsigned(uint32_t value, uint64_t sign);
int32_t softToInt(uint64_t a);
uint32_t softToUnsigned(uint64_t a);

#endif
