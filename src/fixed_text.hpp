// A text built in place, in a buffer of fixed size, so that rendering a
// report line never touches the heap. A function that returns one renders
// a text for its caller, so dropping the result is a warning.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace linewatch {

template <std::size_t Capacity>
class [[nodiscard]] FixedText {
public:
    static constexpr std::size_t capacity = Capacity;

    // Appends what fits; every caller sizes its buffer for its longest text,
    // so cutting only guards memory, it is never expected to happen.
    constexpr void append(std::string_view text) {
        for (char c : text) append(c);
    }
    constexpr void append(char c) {
        if (size_ < Capacity) bytes_[size_++] = c;
    }
    constexpr void appendRepeated(char c, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) append(c);
    }
    // Decimal digits of value, at least minDigits of them (zero-padded).
    constexpr void appendUnsigned(std::uint64_t value, std::size_t minDigits = 1) {
        char digits[20] = {};
        std::size_t n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        for (; n < minDigits; --minDigits) append('0');
        while (n > 0) append(digits[--n]);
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

    // A decimal fraction of places digits (value < 10^places): "." and its
    // digits without the trailing zeros, or nothing at all when it is 0.
    constexpr void appendFraction(std::uint64_t value, std::size_t places) {
        if (value == 0) return;
        while (value % 10 == 0) {
            value /= 10;
            --places;
        }
        append('.');
        appendUnsigned(value, places);
    }

    constexpr std::string_view view() const { return {bytes_.data(), size_}; }
    constexpr std::size_t size() const { return size_; }

private:
    std::array<char, Capacity> bytes_{};
    std::size_t size_ = 0;
};

}  // namespace linewatch
