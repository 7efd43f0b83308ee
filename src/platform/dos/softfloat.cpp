// IEEE double arithmetic in software, for the helpers g++ calls under
// -msoft-float: the DOS build must run on a 386 without a 387.  Results are
// rounded to nearest, ties to even, as a hardware double would give them,
// so the DOS screens match the host's.  Values are handled as their bits.
// A finite value is taken apart into a significand with its leading 1 at
// bit 62 and an exponent, value = significand x 2^(exponent - 1085); the
// bits below the double's 53 are kept for rounding, the lowest one "sticky"
// (any 1 shifted out).  Shifts go one bit at a time: 64-bit shifts by a
// count are bulky in 16-bit code, and speed does not matter here (a few
// operations a key).
#include "platform/dos/softfloat.h"

static const uint64_t SIGN = (uint64_t)1 << 63;
static const uint64_t FRACTION_MASK = ((uint64_t)1 << 52) - 1;
static const uint64_t INFINITE = (uint64_t)0x7FF << 52;
static const uint64_t QUIET_NAN = (uint64_t)0xFFF8 << 48;

static uint64_t magnitudeOf(uint64_t a) { return a & ~SIGN; }

enum Kind { ZERO, FINITE, INFINITY_KIND, NOT_A_NUMBER };

static Kind kindOf(uint64_t a)
{
    uint64_t magnitude = magnitudeOf(a);
    if (magnitude > INFINITE) return NOT_A_NUMBER;
    if (magnitude == INFINITE) return INFINITY_KIND;
    return magnitude == 0 ? ZERO : FINITE;
}

static uint64_t signOf(uint64_t a) { return a >> 63; }
static int32_t exponentOf(uint64_t a) { return (int32_t)(a >> 52) & 0x7FF; }
// Not inlined: a 64-bit shift is long in 16-bit code, and two loops use it.
__attribute__((noinline)) static uint64_t jamRight(uint64_t a)
{
    return a >> 1 | ((uint32_t)a & 1);
}

// The significand and exponent of a finite value, normalised unless zero.
static int32_t unpack(uint64_t a, uint64_t *significand)
{
    int32_t exponent = exponentOf(a);
    uint64_t s = (a & FRACTION_MASK) << 10;
    if (exponent != 0)
        s |= SIGN >> 1;
    else
        exponent = 1;
    while (s != 0 && !(s >> 62)) {
        s <<= 1;
        exponent--;
    }
    *significand = s;
    return exponent;
}

// A non-zero significand (leading 1 anywhere) and its exponent to a rounded
// double.
static uint64_t pack(uint64_t sign, int32_t exponent, uint64_t s)
{
    // The leading 1 to bit 62, or as far as the smallest exponent allows.
    for (;;) {
        if (s >> 63 || exponent < 1) {
            s = jamRight(s);
            exponent++;
        } else if (!(s >> 62) && exponent > 1) {
            s <<= 1;
            exponent--;
        } else {
            break;
        }
    }
    if (exponent > 0x7FF) exponent = 0x7FF;
    uint64_t mantissa = (s + 0x200) >> 10;
    if (((uint32_t)s & 0x3FF) == 0x200) mantissa &= ~(uint64_t)1;
    // The leading 1 adds itself to the exponent field: a subnormal has none.
    uint64_t magnitude = ((uint64_t)(uint32_t)(exponent - 1) << 52) + mantissa;
    if (magnitude > INFINITE) magnitude = INFINITE;
    return sign << 63 | magnitude;
}

uint64_t softAdd(uint64_t a, uint64_t b)
{
    // The larger magnitude first: a NaN or an infinity is then a.
    if (magnitudeOf(a) < magnitudeOf(b)) {
        uint64_t larger = b;
        b = a;
        a = larger;
    }
    Kind kindA = kindOf(a);
    if (kindA == NOT_A_NUMBER) return QUIET_NAN;
    if (kindA == INFINITY_KIND) return a == (b ^ SIGN) ? QUIET_NAN : a;
    uint64_t sigA, sigB;
    int32_t exponent = unpack(a, &sigA);
    for (int32_t exponentB = unpack(b, &sigB); exponentB < exponent; exponentB++)
        sigB = jamRight(sigB);
    if ((a ^ b) & SIGN) sigB = 0 - sigB;
    uint64_t sum = sigA + sigB;
    // An exact zero: -0 only from two of them.
    if (sum == 0) return (a & b) & SIGN;
    return pack(signOf(a), exponent, sum);
}

uint64_t softSubtract(uint64_t a, uint64_t b)
{
    return softAdd(a, b ^ SIGN);
}

uint64_t softMultiply(uint64_t a, uint64_t b)
{
    Kind kindA = kindOf(a), kindB = kindOf(b);
    if (kindA == NOT_A_NUMBER || kindB == NOT_A_NUMBER) return QUIET_NAN;
    uint64_t sign = signOf(a) ^ signOf(b);
    if (kindA == INFINITY_KIND || kindB == INFINITY_KIND)
        return kindA == ZERO || kindB == ZERO ? QUIET_NAN : sign << 63 | INFINITE;
    if (kindA == ZERO || kindB == ZERO) return sign << 63;
    uint64_t sigA, sigB;
    int32_t exponentA = unpack(a, &sigA), exponentB = unpack(b, &sigB);
    sigA >>= 10;
    sigB >>= 10;
    // The 106-bit product from 32-bit halves.
    uint64_t aLow = (uint32_t)sigA, aHigh = sigA >> 32, bLow = (uint32_t)sigB, bHigh = sigB >> 32;
    uint64_t lowLow = aLow * bLow, lowHigh = aLow * bHigh, highLow = aHigh * bLow;
    uint64_t middle = (lowLow >> 32) + (uint32_t)lowHigh + (uint32_t)highLow;
    uint64_t low = middle << 32 | (uint32_t)lowLow;
    uint64_t high = aHigh * bHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
    // The leading 1 is at bit 104 or 105: keep bits from 42 up, jam the rest.
    uint64_t significand = high << 22 | low >> 42 | ((low & (((uint64_t)1 << 42) - 1)) != 0);
    return pack(sign, exponentA + exponentB - 1023, significand);
}

uint64_t softDivide(uint64_t a, uint64_t b)
{
    Kind kindA = kindOf(a), kindB = kindOf(b);
    uint64_t sign = (a ^ b) & SIGN;
    if (kindA != FINITE || kindB != FINITE) {
        // 0/0 and infinity/infinity have no value.
        if (kindA == NOT_A_NUMBER || kindB == NOT_A_NUMBER || kindA == kindB) return QUIET_NAN;
        return kindA == INFINITY_KIND || kindB == ZERO ? sign | INFINITE : sign;
    }
    uint64_t rest, divisor;
    int32_t exponent = unpack(a, &rest) - unpack(b, &divisor) + 1023;
    // 63 quotient bits, the leading 1 at bit 62 or 61: both leave the
    // rounding bits exact, the sticky one below them.
    uint64_t quotient = 0;
    for (int bit = 0; bit < 63; bit++) {
        quotient <<= 1;
        if (rest >= divisor) {
            rest -= divisor;
            quotient |= 1;
        }
        rest <<= 1;
    }
    return pack(sign >> 63, exponent, quotient | (rest != 0));
}

int softCompare(uint64_t a, uint64_t b)
{
    if (kindOf(a) == NOT_A_NUMBER || kindOf(b) == NOT_A_NUMBER) return 1;
    if (a == b || magnitudeOf(a | b) == 0) return 0;
    // As signed integers doubles are in order, but negative ones backwards.
    int below = ((int64_t)a < (int64_t)b) != (int)(signOf(a) & signOf(b));
    return below ? -1 : 1;
}

// Exact: 32 bits fit the 53.
uint64_t softFromUnsigned(uint32_t value, uint64_t sign)
{
    return value == 0 ? sign << 63 : pack(sign, 1085, value);
}

uint64_t softFromInt(int32_t value)
{
    return value < 0 ? softFromUnsigned(0u - (uint32_t)value, 1)
                     : softFromUnsigned((uint32_t)value, 0);
}

// The magnitude of a value below 2^32, truncated: the leading 1 at bit
// exponent - 1023.
static uint32_t truncated(uint64_t a, int32_t exponent)
{
    uint64_t s = (a & FRACTION_MASK) | (uint64_t)1 << 52;
    for (; exponent < 1023 + 52; exponent++) s >>= 1;
    return (uint32_t)s;
}

// Toward zero; out of range and NaN give 0x80000000, as x86 does.
int32_t softToInt(uint64_t a)
{
    int32_t exponent = exponentOf(a);
    if (exponent < 1023) return 0;
    if (exponent > 1023 + 30) return INT32_MIN;
    uint32_t magnitude = truncated(a, exponent);
    return signOf(a) ? (int32_t)(0u - magnitude) : (int32_t)magnitude;
}

uint32_t softToUnsigned(uint64_t a)
{
    int32_t exponent = exponentOf(a);
    if (signOf(a) || exponent < 1023) return 0;
    if (exponent > 1023 + 31) return 0xFFFFFFFFu;
    return truncated(a, exponent);
}

#ifndef SOFTFLOAT_NO_ENTRY_POINTS
// The helpers left, with doubles by value.
static uint64_t bitsOf(double value)
{
    union { double d; uint64_t u; } pun;
    pun.d = value;
    return pun.u;
}

static double fromBits(uint64_t bits)
{
    union { double d; uint64_t u; } pun;
    pun.u = bits;
    return pun.d;
}

extern "C" {
int __unorddf2(double a, double b)
{
    return kindOf(bitsOf(a)) == NOT_A_NUMBER || kindOf(bitsOf(b)) == NOT_A_NUMBER;
}
double __negdf2(double a) { return fromBits(bitsOf(a) ^ SIGN); }
int __nedf2(double a, double b) { return softCompare(bitsOf(a), bitsOf(b)); }
int __ltdf2(double a, double b) { return softCompare(bitsOf(a), bitsOf(b)); }
int __ledf2(double a, double b) { return softCompare(bitsOf(a), bitsOf(b)); }
// Unordered is not above and not at least: below 0.
int __gtdf2(double a, double b)
{
    return __unorddf2(a, b) ? -1 : softCompare(bitsOf(a), bitsOf(b));
}
int __gedf2(double a, double b)
{
    return __unorddf2(a, b) ? -1 : softCompare(bitsOf(a), bitsOf(b));
}
double __floatunsidf(uint32_t value) { return fromBits(softFromUnsigned(value, 0)); }
}
#endif
