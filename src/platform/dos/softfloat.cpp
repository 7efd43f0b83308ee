// IEEE double arithmetic in software, for the helpers g++ calls under
// -msoft-float: the DOS build must run on a 386 without a 387.  Results are
// rounded to nearest, ties to even, as a hardware double would give them,
// so the DOS screens match the host's.  Values are handled as their bits;
// a significand is kept with its leading 1 at bit 62 and the bits below
// the double's 53 for rounding, the lowest one "sticky" (any 1 shifted out).
#include "platform/dos/softfloat.h"

static const uint64_t FRACTION_MASK = ((uint64_t)1 << 52) - 1;
static const uint64_t HIDDEN_BIT = (uint64_t)1 << 52;
static const uint64_t INFINITE = (uint64_t)0x7FF << 52;
static const uint64_t QUIET_NAN = (uint64_t)0xFFF8 << 48;

static int isNan(uint64_t a) { return (a & ~((uint64_t)1 << 63)) > INFINITE; }
static int isZero(uint64_t a) { return (a << 1) == 0; }
static uint64_t signOf(uint64_t a) { return a >> 63; }
static int32_t exponentOf(uint64_t a) { return (int32_t)((a >> 52) & 0x7FF); }

static uint64_t shiftRightJam(uint64_t a, int32_t count)
{
    if (count <= 0) return a;
    if (count >= 64) return a != 0;
    return (a >> count) | ((a << (64 - count)) != 0);
}

static int leadingZeros(uint64_t a)
{
    int count = 0;
    for (uint64_t bit = (uint64_t)1 << 63; bit && !(a & bit); bit >>= 1) count++;
    return count;
}

// The significand with the hidden bit at 52 and the biased exponent of a
// finite non-zero value, subnormals normalised.
static uint64_t unpack(uint64_t a, int32_t *exponent)
{
    uint64_t fraction = a & FRACTION_MASK;
    int32_t e = exponentOf(a);
    if (e == 0) {
        int shift = leadingZeros(fraction) - 11;
        *exponent = 1 - shift;
        return fraction << shift;
    }
    *exponent = e;
    return fraction | HIDDEN_BIT;
}

// sign, biased exponent and significand with its leading 1 at bit 62 (value
// = significand x 2^(exponent - 1085)) to a rounded double.
static uint64_t roundPack(uint64_t sign, int32_t exponent, uint64_t significand)
{
    int32_t field = exponent - 1;
    if (field < 0) {
        significand = shiftRightJam(significand, -field);
        field = 0;
    }
    if (field >= 0x7FF) return sign << 63 | INFINITE;
    uint32_t roundBits = (uint32_t)(significand & 0x3FF);
    uint64_t mantissa = (significand + 0x200) >> 10;
    if (roundBits == 0x200) mantissa &= ~(uint64_t)1;
    uint64_t magnitude = ((uint64_t)field << 52) + mantissa;
    if (magnitude >= INFINITE) magnitude = INFINITE;
    return sign << 63 | magnitude;
}

// Normalises a non-zero significand to bit 62 and packs it, for value =
// significand x 2^(exponent - 1085) with the leading 1 anywhere.
static uint64_t normalisePack(uint64_t sign, int32_t exponent, uint64_t significand)
{
    int shift = leadingZeros(significand) - 1;
    if (shift > 0) significand <<= shift;
    else if (shift < 0) significand = shiftRightJam(significand, 1);
    return roundPack(sign, exponent - shift, significand);
}

uint64_t softAdd(uint64_t a, uint64_t b)
{
    if (isNan(a) || isNan(b)) return QUIET_NAN;
    uint64_t signA = signOf(a), signB = signOf(b);
    if (exponentOf(a) == 0x7FF) return exponentOf(b) == 0x7FF && signA != signB ? QUIET_NAN : a;
    if (exponentOf(b) == 0x7FF) return b;
    if (isZero(a)) return isZero(b) ? (signA & signB) << 63 : b;
    if (isZero(b)) return a;
    int32_t exponentA, exponentB;
    // Leading 1 at bit 61: a sum cannot overflow, nine bits to round with.
    uint64_t sigA = unpack(a, &exponentA) << 9, sigB = unpack(b, &exponentB) << 9;
    int32_t exponent = exponentA;
    if (exponentA > exponentB) {
        sigB = shiftRightJam(sigB, exponentA - exponentB);
    } else if (exponentB > exponentA) {
        sigA = shiftRightJam(sigA, exponentB - exponentA);
        exponent = exponentB;
    }
    if (signA == signB) return normalisePack(signA, exponent + 1, sigA + sigB);
    if (sigA == sigB) return 0;
    if (sigA > sigB) return normalisePack(signA, exponent + 1, sigA - sigB);
    return normalisePack(signB, exponent + 1, sigB - sigA);
}

uint64_t softSubtract(uint64_t a, uint64_t b)
{
    return softAdd(a, isNan(b) ? b : b ^ (uint64_t)1 << 63);
}

uint64_t softMultiply(uint64_t a, uint64_t b)
{
    if (isNan(a) || isNan(b)) return QUIET_NAN;
    uint64_t sign = signOf(a) ^ signOf(b);
    if (exponentOf(a) == 0x7FF || exponentOf(b) == 0x7FF)
        return isZero(a) || isZero(b) ? QUIET_NAN : sign << 63 | INFINITE;
    if (isZero(a) || isZero(b)) return sign << 63;
    int32_t exponentA, exponentB;
    uint64_t sigA = unpack(a, &exponentA), sigB = unpack(b, &exponentB);
    // The 106-bit product from 32-bit halves.
    uint64_t aLow = (uint32_t)sigA, aHigh = sigA >> 32, bLow = (uint32_t)sigB, bHigh = sigB >> 32;
    uint64_t lowLow = aLow * bLow, lowHigh = aLow * bHigh, highLow = aHigh * bLow;
    uint64_t middle = (lowLow >> 32) + (uint32_t)lowHigh + (uint32_t)highLow;
    uint64_t low = middle << 32 | (uint32_t)lowLow;
    uint64_t high = aHigh * bHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
    // The leading 1 is at bit 104 or 105: keep bits from 42 up, jam the rest.
    uint64_t significand = high << 22 | low >> 42 | ((low & (((uint64_t)1 << 42) - 1)) != 0);
    return normalisePack(sign, exponentA + exponentB - 1023, significand);
}

uint64_t softDivide(uint64_t a, uint64_t b)
{
    if (isNan(a) || isNan(b)) return QUIET_NAN;
    uint64_t sign = signOf(a) ^ signOf(b);
    if (exponentOf(a) == 0x7FF) return exponentOf(b) == 0x7FF ? QUIET_NAN : sign << 63 | INFINITE;
    if (exponentOf(b) == 0x7FF) return sign << 63;
    if (isZero(b)) return isZero(a) ? QUIET_NAN : sign << 63 | INFINITE;
    if (isZero(a)) return sign << 63;
    int32_t exponentA, exponentB;
    uint64_t rest = unpack(a, &exponentA), divisor = unpack(b, &exponentB);
    if (rest < divisor) {
        rest <<= 1;
        exponentA--;
    }
    // 63 quotient bits, the first one 1: the leading 1 lands at bit 62.
    uint64_t quotient = 0;
    for (int bit = 0; bit < 63; bit++) {
        quotient <<= 1;
        if (rest >= divisor) {
            rest -= divisor;
            quotient |= 1;
        }
        rest <<= 1;
    }
    return roundPack(sign, exponentA - exponentB + 1023, quotient | (rest != 0));
}

int softCompare(uint64_t a, uint64_t b, int unordered)
{
    if (isNan(a) || isNan(b)) return unordered;
    if (isZero(a) && isZero(b)) return 0;
    if (a == b) return 0;
    uint64_t signA = signOf(a), signB = signOf(b);
    if (signA != signB) return signA ? -1 : 1;
    int below = (a & ~((uint64_t)1 << 63)) < (b & ~((uint64_t)1 << 63));
    return below != (int)signA ? -1 : 1;
}

uint64_t softFromUnsigned(uint32_t value, uint64_t sign)
{
    if (value == 0) return sign << 63;
    int position = 63 - leadingZeros(value);
    uint64_t fraction = ((uint64_t)value << (52 - position)) & FRACTION_MASK;
    return sign << 63 | (uint64_t)(1023 + position) << 52 | fraction;
}

uint64_t softFromInt(int32_t value)
{
    return value < 0 ? softFromUnsigned(0u - (uint32_t)value, 1)
                     : softFromUnsigned((uint32_t)value, 0);
}

// Toward zero; out of range and NaN give 0x80000000, as x86 does.
int32_t softToInt(uint64_t a)
{
    int32_t exponent = exponentOf(a);
    if (exponent < 1023) return 0;
    if (exponent > 1023 + 30) return INT32_MIN;
    uint32_t magnitude = (uint32_t)(((a & FRACTION_MASK) | HIDDEN_BIT) >> (52 - (exponent - 1023)));
    return signOf(a) ? (int32_t)(0u - magnitude) : (int32_t)magnitude;
}

uint32_t softToUnsigned(uint64_t a)
{
    int32_t exponent = exponentOf(a);
    if (signOf(a) || exponent < 1023) return 0;
    if (exponent > 1023 + 31) return 0xFFFFFFFFu;
    return (uint32_t)(((a & FRACTION_MASK) | HIDDEN_BIT) >> (52 - (exponent - 1023)));
}

#ifndef SOFTFLOAT_NO_ENTRY_POINTS
// The libgcc names and their calling convention: doubles by value.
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
double __adddf3(double a, double b) { return fromBits(softAdd(bitsOf(a), bitsOf(b))); }
double __subdf3(double a, double b) { return fromBits(softSubtract(bitsOf(a), bitsOf(b))); }
double __muldf3(double a, double b) { return fromBits(softMultiply(bitsOf(a), bitsOf(b))); }
double __divdf3(double a, double b) { return fromBits(softDivide(bitsOf(a), bitsOf(b))); }
double __negdf2(double a) { return fromBits(bitsOf(a) ^ (uint64_t)1 << 63); }
int __eqdf2(double a, double b) { return softCompare(bitsOf(a), bitsOf(b), 1); }
int __nedf2(double a, double b) { return softCompare(bitsOf(a), bitsOf(b), 1); }
int __ltdf2(double a, double b) { return softCompare(bitsOf(a), bitsOf(b), 1); }
int __ledf2(double a, double b) { return softCompare(bitsOf(a), bitsOf(b), 1); }
int __gtdf2(double a, double b) { return softCompare(bitsOf(a), bitsOf(b), -1); }
int __gedf2(double a, double b) { return softCompare(bitsOf(a), bitsOf(b), -1); }
int __unorddf2(double a, double b) { return isNan(bitsOf(a)) || isNan(bitsOf(b)); }
double __floatsidf(int32_t value) { return fromBits(softFromInt(value)); }
double __floatunsidf(uint32_t value) { return fromBits(softFromUnsigned(value, 0)); }
int32_t __fixdfsi(double a) { return softToInt(bitsOf(a)); }
uint32_t __fixunsdfsi(double a) { return softToUnsigned(bitsOf(a)); }
}
#endif
