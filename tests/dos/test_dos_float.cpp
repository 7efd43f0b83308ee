// The DOS build's software doubles (platform/dos/softfloat.cpp) against the
// host's hardware doubles, bit for bit: random operands of every kind
// (normal, subnormal, zero, infinite, NaN, near-ties) and the small
// quotients the Open File dialog's scroll-bar thumb is made of.
#define SOFTFLOAT_NO_ENTRY_POINTS
#include "platform/dos/softfloat.cpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

uint64_t bits(double value)
{
    uint64_t result;
    memcpy(&result, &value, sizeof result);
    return result;
}

double value(uint64_t bits)
{
    double result;
    memcpy(&result, &bits, sizeof result);
    return result;
}

// Random doubles weighted towards the hard cases.
uint64_t randomDouble(std::mt19937_64 &random)
{
    uint64_t r = random();
    switch (r % 8) {
    case 0: return r & ((uint64_t)1 << 63 | 0x000FFFFFFFFFFFFF);  // subnormal or zero
    case 1: return (r & (uint64_t)1 << 63) | (uint64_t)0x7FF << 52 | (r % 3 == 0 ? 0 : r >> 40);
    case 2: return bits((double)(int32_t)(r >> 32) / (double)(int32_t)((r >> 8) | 1));
    case 3: return (r & 0x800FFFFFFFFFFFFF) | (uint64_t)(1020 + (r >> 52) % 8) << 52;
    case 4: return (r & 0x800FFFFFFFFFFFFF) | (uint64_t)(2040 + (r >> 52) % 7) << 52;
    default: return r;
    }
}

void expectSame(uint64_t expected, uint64_t actual, const char *what, uint64_t a, uint64_t b)
{
    if (std::isnan(value(expected))) {
        EXPECT_TRUE(std::isnan(value(actual))) << what;
        return;
    }
    EXPECT_EQ(expected, actual) << what << " of " << std::hexfloat << value(a) << " and "
                                << value(b) << " gives " << value(actual) << ", not "
                                << value(expected);
}

TEST(DosSoftFloat, ArithmeticMatchesHardwareBitForBit)
{
    std::mt19937_64 random(1994);
    for (int n = 0; n < 200000 && !HasFailure(); n++) {
        uint64_t a = randomDouble(random), b = randomDouble(random);
        // Operands close together, for cancellation in add and subtract.
        if (n % 5 == 0) b = a ^ (random() & 0xFF) ^ (n % 10 == 0 ? (uint64_t)1 << 63 : 0);
        expectSame(bits(value(a) + value(b)), softAdd(a, b), "sum", a, b);
        expectSame(bits(value(a) - value(b)), softSubtract(a, b), "difference", a, b);
        expectSame(bits(value(a) * value(b)), softMultiply(a, b), "product", a, b);
        expectSame(bits(value(a) / value(b)), softDivide(a, b), "quotient", a, b);
        double x = value(a), y = value(b);
        // Unordered gives 1: not equal, not below, not at most.
        int order = std::isnan(x) || std::isnan(y) ? 1 : x < y ? -1 : x > y ? 1 : 0;
        int soft = softCompare(a, b);
        EXPECT_EQ(order, soft < 0 ? -1 : soft > 0 ? 1 : 0) << x << " vs " << y;
    }
}

TEST(DosSoftFloat, ConversionsMatchHardware)
{
    std::mt19937_64 random(3);
    const int32_t edges[] = {0, 1, -1, 2, 7, 100, -100, 0x7FFFFFFF, INT32_MIN, 0x40000001, 16777217};
    for (int32_t n : edges) {
        EXPECT_EQ(bits((double)n), softFromInt(n)) << n;
        EXPECT_EQ(bits((double)(uint32_t)n), softFromUnsigned((uint32_t)n, 0)) << (uint32_t)n;
    }
    const double truncations[] = {0.0, -0.0, 0.5, -0.5, 1.99, -1.99, 2147483647.9, -2147483648.5,
                                  -2147483648.0, 4294967295.5, 12.0 / 9.0 * 9.0};
    for (double d : truncations) {
        if (d > -2147483649.0 && d < 2147483648.0) {
            EXPECT_EQ((int32_t)d, softToInt(bits(d))) << d;
        }
        if (d > -1.0 && d < 4294967296.0) {
            EXPECT_EQ((uint32_t)d, softToUnsigned(bits(d))) << d;
        }
    }
    EXPECT_EQ(softToInt(bits(3e9)), INT32_MIN);
    EXPECT_EQ(softToInt(bits(NAN)), INT32_MIN);
    for (int n = 0; n < 100000; n++) {
        int32_t i = (int32_t)random();
        ASSERT_EQ(bits((double)i), softFromInt(i)) << i;
        double d = value(randomDouble(random));
        if (std::isfinite(d) && std::fabs(d) < 2147483647.0) {
            ASSERT_EQ((int32_t)d, softToInt(bits(d))) << d;
        }
    }
}

// The thumb's arithmetic: track lengths and entry counts of real panes.
TEST(DosSoftFloat, ScrollBarQuotientsAreExact)
{
    for (int track = 1; track <= 12; track++)
        for (int count = 1; count <= 5000; count += 7) {
            double step = (double)track / (double)count;
            double offset = -(double)track;
            for (int row = 0; row < 20; row++) {
                uint64_t soft = softAdd(bits(offset), softDivide(softFromInt(track), softFromInt(count)));
                offset += step;
                ASSERT_EQ(bits(offset), soft) << track << "/" << count;
                offset = value(soft);
                ASSERT_EQ((int32_t)offset, softToInt(soft));
            }
        }
}

// The Open File dialog's thumb in both arithmetics: its panes have a track
// of rows 9 to 15 (six rows apart) and up to 4,681 entries.  A step moves
// the selection as handlePaneKey does: the offset grows or shrinks by the
// step, is set to 0 on the last entry and to -6 on the first.
struct ThumbWalk {
    static const int track = 6;
    int count, selected = 0;
    double step, offset = -track;
    uint64_t softStep, softOffset = softFromInt(-track);

    explicit ThumbWalk(int entries)
        : count(entries), step(entries > 1 ? (double)track / (double)(entries - 1) : 0.0),
          softStep(entries > 1 ? softDivide(softFromInt(track), softFromInt(entries - 1)) : 0)
    {
    }

    // Every offset, and the row it truncates to, as the host's doubles.
    void move(bool up)
    {
        selected += up ? -1 : 1;
        if (up) {
            offset -= step;
            softOffset = softSubtract(softOffset, softStep);
        } else {
            offset += step;
            softOffset = softAdd(softOffset, softStep);
        }
        ASSERT_EQ(bits(offset), softOffset) << count << " entries, at " << selected;
        ASSERT_EQ((int)offset, softToInt(softOffset)) << count << " entries, at " << selected;
        if (selected == count - 1) {
            offset = 0;
            softOffset = 0;
        } else if (selected == 0) {
            offset = -track;
            softOffset = softFromInt(-track);
        }
    }
};

TEST(DosSoftFloat, ThumbWalksMatchHardwareForEveryListLength)
{
    std::mt19937 random(4681);
    for (int count = 1; count <= 4681 && !HasFailure(); count++) {
        ThumbWalk walk(count);
        ASSERT_EQ(bits(walk.step), walk.softStep) << count;
        ASSERT_EQ(walk.step == 0.0, softCompare(walk.softStep, 0) == 0) << count;
        // Down the whole list and up again, then a wander up and down.
        for (int i = 1; i < count && !HasFailure(); i++) walk.move(false);
        for (int i = 1; i < count && !HasFailure(); i++) walk.move(true);
        for (int i = 0; i < 200 && count > 1 && !HasFailure(); i++)
            walk.move(walk.selected == count - 1 || (walk.selected > 0 && random() % 2));
    }
}

}  // namespace
