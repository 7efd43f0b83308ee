// Double arithmetic on the bits of IEEE doubles (softfloat.cpp): the DOS
// build's libgcc helpers, and what the host tests check against hardware.
#ifndef BOOTPAD_DOS_SOFTFLOAT_H
#define BOOTPAD_DOS_SOFTFLOAT_H

#include <stdint.h>

// In BOOTPAD.EXE those with a helper's form are the helper itself, under its
// name and with its convention.  g++ passes a helper's doubles on the stack
// whatever -mregparm says (-msoft-float hands them over as their bits) but
// an int in a register, as to any function; a double comes back in EDX:EAX.
#ifdef BOOTPAD_DOS
#define DOUBLES_HELPER(name) asm(name) __attribute__((regparm(0)))
#define INT_HELPER(name) asm(name)
#else
#define DOUBLES_HELPER(name)
#define INT_HELPER(name)
#endif

uint64_t softAdd(uint64_t a, uint64_t b) DOUBLES_HELPER("__adddf3");
uint64_t softSubtract(uint64_t a, uint64_t b) DOUBLES_HELPER("__subdf3");
uint64_t softMultiply(uint64_t a, uint64_t b) DOUBLES_HELPER("__muldf3");
uint64_t softDivide(uint64_t a, uint64_t b) DOUBLES_HELPER("__divdf3");
// Below 0, 0 or above 0; 1 when either is a NaN (unordered: not equal, not
// below, not at most).
int softCompare(uint64_t a, uint64_t b) DOUBLES_HELPER("__eqdf2");
uint64_t softFromInt(int32_t value) INT_HELPER("__floatsidf");
uint64_t softFromUnsigned(uint32_t value, uint64_t sign);
int32_t softToInt(uint64_t a) DOUBLES_HELPER("__fixdfsi");
uint32_t softToUnsigned(uint64_t a) DOUBLES_HELPER("__fixunsdfsi");

#endif
