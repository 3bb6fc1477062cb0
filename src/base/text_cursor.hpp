// Texts written at a cursor into a buffer that has room for them: each
// function writes at `at` and returns where the text ends. A caller gives
// room for the longest text it can write (see FixedText::appendPut), so
// nothing is checked byte by byte: a report line is mostly such writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "decimal_digits.hpp"

namespace linewatch {

inline char* putText(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

// Exactly count digits, zero-padded (value below 10^count, count at most 10).
inline char* putDigits(char* at, std::uint32_t value, std::size_t count) {
    writeDecimalDigits(at, value, count);
    return at + count;
}

// The two digits of a value below 100: the fields of a date and a time.
inline char* putTwoDigits(char* at, std::uint32_t value) {
    std::memcpy(at, &digitPairs[2 * value], 2);
    return at + 2;
}

// A value below 100 in as many digits as it has, without a call.
inline char* putBelowHundred(char* at, std::uint32_t value) {
    if (value < 10) {
        *at = static_cast<char>('0' + value);
        return at + 1;
    }
    return putTwoDigits(at, value);
}

// The digits of any value, at most 20 of them.
inline char* putUnsigned(char* at, std::uint64_t value) {
    const std::size_t count = decimalDigitCount(value);
    writeDecimal(at, value, count);
    return at + count;
}

// "-" before a negative value; at most 20 bytes. The most negative value
// is safe.
inline char* putSigned(char* at, std::int64_t value) {
    // Unsigned negation, so that the most negative value has a magnitude.
    std::uint64_t magnitude = static_cast<std::uint64_t>(value);
    if (value < 0) {
        *at++ = '-';
        magnitude = 0 - magnitude;
    }
    return putUnsigned(at, magnitude);
}

// A decimal fraction of places digits (value below 10^places, places at
// most 9): "." and its digits without the trailing zeros, or nothing at
// all when it is 0. At most 10 bytes.
char* putFraction(char* at, std::uint32_t value, std::size_t places);

}  // namespace linewatch
