// A text built in place, in a buffer of fixed size, so that rendering a
// report line never touches the heap. A function that returns one renders
// a text for its caller, so dropping the result is a warning.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "constant_division.hpp"

namespace linewatch {

// The decimal digits of value: 1 for 0. Counted by comparisons in 32 bits
// (a 32-bit processor divides 64 bits in a library call), and a value
// above them by its part above ten digits.
constexpr std::size_t decimalDigitCount(std::uint64_t value) {
    if (value > UINT32_MAX) return 10 + decimalDigitCount(value / 10'000'000'000u);
    const auto small = static_cast<std::uint32_t>(value);
    std::size_t count = 1;
    for (std::uint32_t bound = 10; count < 10 && small >= bound; bound *= 10) ++count;
    return count;
}

template <std::size_t Capacity>
class [[nodiscard]] FixedText {
public:
    static constexpr std::size_t capacity = Capacity;

    // Appends what fits; every caller sizes its buffer for its longest text,
    // so cutting only guards memory, it is never expected to happen.
    constexpr void append(std::string_view text) {
        const std::size_t room = Capacity - size_;
        // A plain memcpy at run time; a byte loop would reload size_ at
        // every byte, since a char store may alias it. Copying the text's
        // own length, a literal's is known where it is appended, and the
        // copy is a few stores instead of a call.
        if (text.size() <= room) {
            std::char_traits<char>::copy(bytes_.data() + size_, text.data(), text.size());
            size_ += text.size();
            return;
        }
        std::char_traits<char>::copy(bytes_.data() + size_, text.data(), room);
        size_ = Capacity;
    }
    constexpr void append(char c) {
        if (size_ < Capacity) bytes_[size_++] = c;
    }
    constexpr void appendRepeated(char c, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) append(c);
    }
    // Decimal digits of value, at least minDigits of them (zero-padded).
    constexpr void appendUnsigned(std::uint64_t value, std::size_t minDigits = 1) {
        // Within 32 bits, as a report's numbers are: the digits are counted
        // first and written in place.
        if (value <= UINT32_MAX) {
            const std::size_t count = decimalDigitCount(value);
            if (count < minDigits) appendRepeated('0', minDigits - count);
            appendDigits(static_cast<std::uint32_t>(value), count);
            return;
        }
        char digits[20];
        std::size_t first = sizeof digits;
        // Nine digits at a time come off a value above 32 bits, so that the
        // digits themselves are worked out in 32-bit arithmetic.
        while (value > UINT32_MAX) {
            const std::uint64_t quotient = divideByBillion(value);
            first -= 9;
            writeDigits(digits + first, static_cast<std::uint32_t>(value - quotient * 1000000000u), 9);
            value = quotient;
        }
        std::uint32_t rest = static_cast<std::uint32_t>(value);
        do {
            digits[--first] = static_cast<char>('0' + rest % 10u);
            rest /= 10u;
        } while (rest != 0);
        const std::size_t count = sizeof digits - first;
        if (count < minDigits) appendRepeated('0', minDigits - count);
        append(std::string_view(digits + first, count));
    }
    // Exactly count decimal digits of value (value < 10^count, count at
    // most 10), zero-padded: the fields of fixed width.
    constexpr void appendDigits(std::uint32_t value, std::size_t count) {
        if (count <= Capacity - size_) {
            writeDigits(bytes_.data() + size_, value, count);
            size_ += count;
            return;
        }
        char digits[10];
        writeDigits(digits, value, count);
        append(std::string_view(digits, count));
    }
    // "-" before a negative value; the most negative value is safe.
    constexpr void appendSigned(std::int64_t value, std::size_t minDigits = 1) {
        std::uint64_t magnitude = static_cast<std::uint64_t>(value);
        if (value < 0) {
            append('-');
            magnitude = 0 - magnitude;
        }
        appendUnsigned(magnitude, minDigits);
    }

    // A decimal fraction of places digits (value < 10^places, places at
    // most 9): "." and its digits without the trailing zeros, or nothing at
    // all when it is 0.
    constexpr void appendFraction(std::uint32_t value, std::size_t places) {
        if (value == 0) return;
        while (value % 10u == 0) {
            value /= 10u;
            --places;
        }
        append('.');
        appendDigits(value, places);
    }

    constexpr std::string_view view() const { return {bytes_.data(), size_}; }
    constexpr std::size_t size() const { return size_; }

private:
    static constexpr void writeDigits(char* out, std::uint32_t value, std::size_t count) {
        for (std::size_t i = count; i > 0; --i) {
            out[i - 1] = static_cast<char>('0' + value % 10u);
            value /= 10u;
        }
    }

    // Only the first size_ bytes are ever read: the rest is left as it is,
    // since clearing it would cost more than the text itself.
    std::array<char, Capacity> bytes_;
    std::size_t size_ = 0;
};

}  // namespace linewatch
