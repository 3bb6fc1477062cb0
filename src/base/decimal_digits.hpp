// Decimal digits written in place: what a report line is mostly made of.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace linewatch {

// 10^0 to 10^9.
inline constexpr std::array<std::uint32_t, 10> powersOfTen = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// "00", "01", ... "99".
inline constexpr std::array<char, 200> digitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// The decimal digits of value: 1 for 0. In 32 bits from the bit length
// (1233 / 4096 is just below log10(2), so the guess is exact or one short),
// and a value above them by its part above ten digits (a 32-bit processor
// divides 64 bits in a library call).
constexpr std::size_t decimalDigitCount(std::uint64_t value) {
    constexpr std::uint64_t tenDigits = 10'000'000'000u;
    if (value > UINT32_MAX) return value < tenDigits ? 10 : 10 + decimalDigitCount(value / tenDigits);
    // 0 counts as 1, which has as many digits; so does every even value
    // with its last bit set.
    const auto small = static_cast<std::uint32_t>(value) | 1u;
    const auto guess = static_cast<std::size_t>(static_cast<unsigned>(std::bit_width(small)) * 1233u >> 12);
    return guess + (small < powersOfTen[guess] ? 0 : 1);
}

// Writes exactly count decimal digits of value at out, zero-padded (value
// below 10^count, count at most 10). Out of line, and two digits at a time
// from a table: one copy serves every field of every text, at about half
// the instructions of a digit at a time.
void writeDecimalDigits(char* out, std::uint32_t value, std::size_t count);

// Writes the count decimal digits of any value at out, where count is its
// decimalDigitCount.
void writeDecimal(char* out, std::uint64_t value, std::size_t count);

// Writes the decimal digits of value, at least minDigits of them
// (zero-padded), at out, where room bytes are free: as much of that text as
// fits. Returns the bytes written. One copy for texts of every capacity.
std::size_t writeUnsigned(char* out, std::size_t room, std::uint64_t value, std::size_t minDigits);

}  // namespace linewatch
