// Division by constants without the 64-bit division routine. The 32-bit
// executable targets CPUs without a divide instruction: there a 64-bit "/"
// or "%" is a call into the compiler's runtime, a loop of a hundred or more
// instructions, while a 32-bit one by a constant is a multiply and a shift.
// A report line is rendered from values that almost always fit 32 bits once
// the one large count is split, so these split it cheaply and leave the
// general 64-bit path to the values that need it (the far years).
#pragma once

#include <bit>
#include <cstdint>

namespace linewatch {

namespace divisionDetail {

// value · m / 2^shift is the exact quotient value / divisor of every 32-bit
// value when 2^shift <= m · divisor <= 2^shift + 2^(shift - 32) (Granlund
// and Montgomery, "Division by invariant integers using multiplication",
// theorem 4.2), with m = ceil(2^shift / divisor). The least shift whose m
// fits 32 bits makes it one multiply and a shift; for some divisors none
// does, and m takes 33 bits.
struct Reciprocal {
    std::uint64_t multiplier = 0;
    unsigned shift = 0;
};
constexpr Reciprocal reciprocalOf(std::uint32_t divisor) {
    for (unsigned extra = 0; extra < 32; ++extra) {
        const std::uint64_t power = std::uint64_t{1} << (32 + extra);
        const std::uint64_t multiplier = (power + divisor - 1) / divisor;
        if (multiplier <= UINT32_MAX && multiplier * divisor - power <= (std::uint64_t{1} << extra)) {
            return {multiplier, 32 + extra};
        }
    }
    const unsigned extra = static_cast<unsigned>(std::bit_width(divisor));
    return {((std::uint64_t{1} << (32 + extra)) + divisor - 1) / divisor, 32 + extra};
}

}  // namespace divisionDetail

// value / divisor for a constant divisor, as a multiply and shifts at any
// optimisation level: code built for size would call the library's
// division on a CPU without a divide instruction (ARMv6), a loop of dozens
// of instructions.
template <std::uint32_t divisor>
[[gnu::always_inline]] constexpr std::uint32_t divideBy(std::uint32_t value) {
    static_assert(divisor > 1 && divisor < (1u << 31));
    if constexpr ((divisor & (divisor - 1)) == 0) {
        return value / divisor;
    } else {
        constexpr divisionDetail::Reciprocal reciprocal = divisionDetail::reciprocalOf(divisor);
        if constexpr (reciprocal.multiplier <= UINT32_MAX) {
            return static_cast<std::uint32_t>(std::uint64_t{value} * reciprocal.multiplier >> reciprocal.shift);
        } else {
            // value · m / 2^32 is value + value · (m - 2^32) / 2^32, in 33 bits.
            constexpr auto low = static_cast<std::uint32_t>(reciprocal.multiplier);
            return static_cast<std::uint32_t>((value + (std::uint64_t{value} * low >> 32)) >> (reciprocal.shift - 32));
        }
    }
}
template <std::uint32_t divisor>
[[gnu::always_inline]] constexpr std::uint32_t remainderBy(std::uint32_t value) {
    return value - divideBy<divisor>(value) * divisor;
}

// The upper 64 bits of the 128-bit product a · b.
constexpr std::uint64_t multiplyHigh(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
    // One multiply-high instruction on 64-bit CPUs.
    __extension__ typedef unsigned __int128 Wide;
    return static_cast<std::uint64_t>((static_cast<Wide>(a) * b) >> 64);
#else
    // Four 32 × 32-bit products, each a single instruction on 32-bit ARM.
    const std::uint64_t aLow = static_cast<std::uint32_t>(a), aHigh = a >> 32;
    const std::uint64_t bLow = static_cast<std::uint32_t>(b), bHigh = b >> 32;
    const std::uint64_t low = aLow * bLow;
    const std::uint64_t middle1 = aHigh * bLow + (low >> 32);
    const std::uint64_t middle2 = aLow * bHigh + static_cast<std::uint32_t>(middle1);
    return aHigh * bHigh + (middle1 >> 32) + (middle2 >> 32);
#endif
}

// value / 10^9 for every value: 10^9 is 2^9 · 1953125, and the quotient of
// value / 2^9 (below 2^55) by 1953125 is its product with the reciprocal
// 0x44B82FA09B5A53 / 2^75, exactly (the constant compilers use).
constexpr std::uint64_t divideByBillion(std::uint64_t value) {
    return multiplyHigh(value >> 9, 0x44B82FA09B5A53) >> 11;
}

// A count of seconds as whole days since the epoch and the second of the
// day, rounded toward the past: second is in [0, 86400).
struct DaysAndSecond {
    std::int64_t days = 0;
    std::int32_t second = 0;

    friend constexpr bool operator==(const DaysAndSecond&, const DaysAndSecond&) = default;
};

constexpr DaysAndSecond splitDays(std::int64_t seconds) {
    constexpr std::int64_t secondsPerDay = 86400;
    // 86400 is 2^7 · 675: below 2^39 seconds (about 17,400 years either way
    // of 1970) the count shifted by 7 fits 32 bits, and the division by 675
    // is a multiply.
    constexpr std::int64_t fastLimit = std::int64_t{1} << 39;
    if (seconds >= 0 && seconds < fastLimit) {
        const std::int64_t days = divideBy<675>(static_cast<std::uint32_t>(seconds >> 7));
        return {days, static_cast<std::int32_t>(seconds - days * secondsPerDay)};
    }
    if (seconds < 0 && seconds >= -fastLimit) {
        // Toward the past: floor(s / d) is -1 - floor((-s - 1) / d) for s < 0.
        const std::int64_t days = -1 - std::int64_t{divideBy<675>(static_cast<std::uint32_t>((-(seconds + 1)) >> 7))};
        return {days, static_cast<std::int32_t>(seconds - days * secondsPerDay)};
    }
    // Far out, with the 64-bit division, and without days · 86400, which
    // does not fit near the most negative count.
    const std::int64_t quotient = seconds / secondsPerDay;
    const std::int64_t remainder = seconds % secondsPerDay;
    if (remainder < 0) return {quotient - 1, static_cast<std::int32_t>(remainder + secondsPerDay)};
    return {quotient, static_cast<std::int32_t>(remainder)};
}

}  // namespace linewatch
