// Double arithmetic on the bits of IEEE doubles (softfloat.cpp): the DOS
// build's libgcc helpers, and what the host tests check against hardware.
#ifndef BOOTPAD_DOS_SOFTFLOAT_H
#define BOOTPAD_DOS_SOFTFLOAT_H

#include <stdint.h>

// In BOOTPAD.EXE those with a helper's form are the helper itself, under its
// name and with its convention: arguments on the stack, the result in
// EDX:EAX, where -msoft-float passes a double as its bits.
#ifdef BOOTPAD_DOS
#define SOFT_HELPER(name) asm(name) __attribute__((regparm(0)))
#else
#define SOFT_HELPER(name)
#endif

uint64_t softAdd(uint64_t a, uint64_t b) SOFT_HELPER("__adddf3");
uint64_t softSubtract(uint64_t a, uint64_t b) SOFT_HELPER("__subdf3");
uint64_t softMultiply(uint64_t a, uint64_t b) SOFT_HELPER("__muldf3");
uint64_t softDivide(uint64_t a, uint64_t b) SOFT_HELPER("__divdf3");
// Below 0, 0 or above 0; unordered when either is a NaN.
int softCompare(uint64_t a, uint64_t b, int unordered);
uint64_t softFromInt(int32_t value) SOFT_HELPER("__floatsidf");
uint64_t softFromUnsigned(uint32_t value, uint64_t sign);
int32_t softToInt(uint64_t a) SOFT_HELPER("__fixdfsi");
uint32_t softToUnsigned(uint64_t a) SOFT_HELPER("__fixunsdfsi");

#endif
