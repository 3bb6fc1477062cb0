/*
 * Compares the reciprocal arithmetic that stands in for division with the plain operators, over
 * chosen edges and a fixed pseudo-random sequence. The edges sit where a quotient changes or a
 * range ends, since a rounded reciprocal goes wrong there first; the sequence covers the ground
 * between them. Day splitting is held against floorDiv and floorMod, and digit output against
 * std::to_string, so each expected value comes from a separate calculation. The tests share no
 * state: each loop makes its own generator, which starts from the same point.
 */
#include "constant_division.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "civil_date.hpp"
#include "fixed_text.hpp"

namespace linewatch {
namespace {

constexpr std::uint64_t uint64Max = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
// 2^39 seconds. The day-splitting test tries this bound, its negative and the neighbours of both.
constexpr std::int64_t fastLimit = std::int64_t{1} << 39;

// A small generator of its own, so that every run and every machine tries
// the same values: splitmix64.
class Values {
public:
    // The state steps by an odd constant and wraps modulo 2^64, so it takes 2^64 steps to repeat.
    // The shifts and odd multiplications that follow can each be undone, so different states give
    // different results.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // Spread over every magnitude, not only the large ones.
    std::uint64_t anyWidth() { return next() >> (next() % 64); }

private:
    // Starting at a constant makes a failing value come up again at the same iteration of the next
    // run.
    std::uint64_t state_ = 0;
};

// Each divisor the texts and the calendar divide by: its quotients against
// the division's, around its multiples, at the top of the 32-bit range and
// across it. Both forms of reciprocal are among them (7 needs 33 bits).
template <std::uint32_t divisor>
void expectDividesLikeTheDivision() {
    // The last two are the largest 32-bit multiple of the divisor and the value before it. For 7
    // they are 4294967292, with quotient 613566756, and 4294967291, with quotient 613566755.
    const std::uint32_t edges[] = {0, 1, divisor - 1, divisor, divisor + 1, UINT32_MAX, UINT32_MAX - 1,
                                   UINT32_MAX / divisor * divisor, UINT32_MAX / divisor * divisor - 1};
    for (const std::uint32_t value : edges) {
        // A failed ASSERT leaves only this helper, so the divisors after it are still tried.
        ASSERT_EQ(divideBy<divisor>(value), value / divisor) << value << " / " << divisor;
        ASSERT_EQ(remainderBy<divisor>(value), value % divisor) << value << " % " << divisor;
    }
    Values values;
    for (int i = 0; i < 100000; ++i) {
        const auto value = static_cast<std::uint32_t>(values.next() >> (values.next() % 33));
        ASSERT_EQ(divideBy<divisor>(value), value / divisor) << value << " / " << divisor;
    }
}

TEST(ConstantDivision, DividesByEachConstantLikeTheDivision) {
    expectDividesLikeTheDivision<5>();
    expectDividesLikeTheDivision<7>();
    expectDividesLikeTheDivision<10>();
    expectDividesLikeTheDivision<60>();
    expectDividesLikeTheDivision<100>();
    expectDividesLikeTheDivision<153>();
    expectDividesLikeTheDivision<225>();
    expectDividesLikeTheDivision<365>();
    expectDividesLikeTheDivision<675>();
    expectDividesLikeTheDivision<1000>();
    expectDividesLikeTheDivision<1460>();
    expectDividesLikeTheDivision<3600>();
    expectDividesLikeTheDivision<36524>();
    expectDividesLikeTheDivision<146096>();
    expectDividesLikeTheDivision<146097>();
    expectDividesLikeTheDivision<1000000>();
}

TEST(ConstantDivision, MultiplyHighMatchesKnownProducts) {
    EXPECT_EQ(multiplyHigh(0, uint64Max), 0u);
    // (2^64 - 1)^2 = 2^128 - 2^65 + 1, whose upper half is 2^64 - 2.
    EXPECT_EQ(multiplyHigh(uint64Max, uint64Max), uint64Max - 1);
    EXPECT_EQ(multiplyHigh(std::uint64_t{1} << 32, std::uint64_t{1} << 32), 1u);
    EXPECT_EQ(multiplyHigh(0xFFFFFFFFu, 0xFFFFFFFFu), 0u);
    // (2^64 - 1) · 3 = 2 · 2^64 + (2^64 - 3).
    EXPECT_EQ(multiplyHigh(uint64Max, 3), 2u);
    // The carries of the middle products: (2^32 + 1)(2^64 - 1) >> 64.
    EXPECT_EQ(multiplyHigh(0x100000001u, uint64Max), 0x100000000u);
}

TEST(ConstantDivision, DividesByABillionLikeTheDivisionRoutine) {
    // 4294967296000000000 is 2^32 billions, the first value whose quotient needs 33 bits.
    // 18446744073000000000 is the last multiple of a billion that 64 bits hold.
    const std::uint64_t edges[] = {0,
                                   1,
                                   999999999,
                                   1000000000,
                                   1999999999,
                                   0xFFFFFFFFu,
                                   0x100000000u,
                                   4294967295999999999u,
                                   4294967296000000000u,
                                   static_cast<std::uint64_t>(int64Max),
                                   static_cast<std::uint64_t>(int64Max) + 1,
                                   18446744073000000000u,
                                   18446744072999999999u,
                                   uint64Max};
    for (const std::uint64_t value : edges) EXPECT_EQ(divideByBillion(value), value / 1000000000u) << value;
    Values values;
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t value = values.anyWidth();
        ASSERT_EQ(divideByBillion(value), value / 1000000000u) << value;
        // Just below and at a multiple, where a reciprocal that is a little
        // off would show.
        const std::uint64_t multiple = value / 1000000000u * 1000000000u;
        ASSERT_EQ(divideByBillion(multiple), value / 1000000000u) << multiple;
        // A value under a billion gives multiple 0, and 0 - 1 would wrap to the largest 64-bit
        // number.
        if (multiple > 0) {
            ASSERT_EQ(divideByBillion(multiple - 1), value / 1000000000u - 1) << multiple;
        }
    }
}

// Rounds down, not toward zero: -1 is second 86399 of day -1, and -86401 is second 86399 of day
// -2. The remainder is within 0 to 86399, so the cast to 32 bits loses nothing.
void expectSplit(std::int64_t seconds) {
    const DaysAndSecond split = splitDays(seconds);
    EXPECT_EQ(split, (DaysAndSecond{floorDiv(seconds, 86400), static_cast<std::int32_t>(floorMod(seconds, 86400))}))
        << "seconds " << seconds;
}

TEST(ConstantDivision, SplitsDaysRoundingTowardThePastEverywhere) {
    const std::int64_t edges[] = {0,          1,          -1,         86399,          86400,     -86399,
                                  -86400,     -86401,     fastLimit - 1, fastLimit, fastLimit + 1, -fastLimit + 1,
                                  -fastLimit, -fastLimit - 1, int64Max,  int64Min,       int64Min + 1};
    for (const std::int64_t seconds : edges) expectSplit(seconds);
    Values values;
    for (int i = 0; i < 200000; ++i) {
        const std::int64_t seconds = static_cast<std::int64_t>(values.anyWidth());
        expectSplit(seconds);
        expectSplit(-seconds);
        // expectSplit reports without stopping its caller, so this ends the loop instead of
        // repeating a fault for thousands of values.
        if (HasFailure()) return;
    }
}

// The count of digits on both sides of every power of ten, where a count
// worked out from the bit length goes wrong first.
TEST(ConstantDivision, CountsDigitsAtEveryPowerOfTen) {
    // Zero is written as one digit, which is also why the loop below skips power - 1 when power is
    // 1.
    EXPECT_EQ(decimalDigitCount(0), 1u);
    std::uint64_t power = 1;
    for (std::size_t digits = 1; digits <= 20; ++digits) {
        EXPECT_EQ(decimalDigitCount(power), digits) << power;
        if (power > 1) {
            EXPECT_EQ(decimalDigitCount(power - 1), digits - 1) << power - 1;
        }
        // 10^19 has 20 digits and is the largest power of ten in 64 bits; another multiplication
        // would wrap.
        if (digits < 20) power *= 10;
    }
    EXPECT_EQ(decimalDigitCount(uint64Max), 20u);
}

// The digits against the standard library's, where the nine-digit groups
// come off and where they stop.
TEST(ConstantDivision, DigitsOfEveryWidth) {
    // 10^18 is a 1 followed by two groups of nine zeros, so a group that dropped its leading zeros
    // would show.
    const std::uint64_t edges[] = {0,          9,           10,          99,          100,
                                   99999,      100000,      999999999,   1000000000,  0xFFFFFFFFu,
                                   0x100000000u, 9999999999u, 10000000000u, 1000000000000000000u,
                                   10000000000000000000u, uint64Max};
    Values values;
    // The first indices take the edges, the 20000 after them random values, so both go through the
    // same checks.
    for (int i = 0; i < 20000 + static_cast<int>(std::size(edges)); ++i) {
        const std::uint64_t value = i < static_cast<int>(std::size(edges)) ? edges[i] : values.anyWidth();
        FixedText<24> text;
        text.appendUnsigned(value);
        ASSERT_EQ(text.view(), std::to_string(value));
        FixedText<24> padded;
        // The second argument is a least width, filled with zeros: 42 becomes eighteen zeros and
        // then 42. No 64-bit value has more than 20 digits, so 20 - digits.size() below cannot
        // wrap.
        padded.appendUnsigned(value, 20);
        const std::string digits = std::to_string(value);
        ASSERT_EQ(padded.view(), std::string(20 - digits.size(), '0') + digits);
    }
}

}  // namespace
}  // namespace linewatch
