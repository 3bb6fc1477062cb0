// Fixed-width fields of the report lines: a number right-aligned in a
// field (%3d), never cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text_cursor.hpp"

namespace linewatch {

// Writes max(width, its length) bytes (text_cursor.hpp).
inline char* putRightAligned(char* at, std::int64_t value, std::size_t width) {
    // Unsigned negation, so that the most negative value has a magnitude.
    const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const std::size_t length = (value < 0 ? 1 : 0) + decimalDigitCount(magnitude);
    if (length < width) {
        std::memset(at, ' ', width - length);
        at += width - length;
    }
    // A line's offset on a small chip, without a call.
    if (value >= 0 && value < 100) return putBelowHundred(at, static_cast<std::uint32_t>(value));
    return putSigned(at, value);
}

}  // namespace linewatch
