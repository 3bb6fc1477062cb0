// A text built in place, in a buffer of fixed size, so that rendering a
// report line never touches the heap. A function that returns one renders
// a text for its caller, so dropping the result is a warning.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "decimal_digits.hpp"

namespace linewatch {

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
    void appendUnsigned(std::uint64_t value, std::size_t minDigits = 1) {
        size_ += writeUnsigned(bytes_.data() + size_, Capacity - size_, value, minDigits);
    }
    // Exactly count decimal digits of value (value < 10^count, count at
    // most 10), zero-padded: the fields of fixed width.
    void appendDigits(std::uint32_t value, std::size_t count) {
        if (count <= Capacity - size_) {
            writeDecimalDigits(bytes_.data() + size_, value, count);
            size_ += count;
            return;
        }
        appendDigitsCut(value, count);
    }
    // The two digits of a value below 100: the fields of a date and a time.
    void appendTwoDigits(std::uint32_t value) {
        if (2 <= Capacity - size_) {
            std::char_traits<char>::copy(bytes_.data() + size_, &digitPairs[2 * value], 2);
            size_ += 2;
            return;
        }
        appendDigitsCut(value, 2);
    }
    // A value below 100 as appendUnsigned writes it, without a call: the
    // small fields of span texts and offsets.
    void appendBelowHundred(std::uint32_t value) {
        if (value < 10) {
            append(static_cast<char>('0' + value));
        } else {
            appendTwoDigits(value);
        }
    }
    // "-" before a negative value; the most negative value is safe.
    void appendSigned(std::int64_t value, std::size_t minDigits = 1) {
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
    void appendFraction(std::uint32_t value, std::size_t places) {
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
    // Never expected (see append): one copy of each for the whole class.
    [[gnu::noinline, gnu::cold]] void appendDigitsCut(std::uint32_t value, std::size_t count) {
        char digits[10];
        writeDecimalDigits(digits, value, count);
        append(std::string_view(digits, count));
    }

    // Only the first size_ bytes are ever read: the rest is left as it is,
    // since clearing it would cost more than the text itself.
    std::array<char, Capacity> bytes_;
    std::size_t size_ = 0;
};

}  // namespace linewatch
