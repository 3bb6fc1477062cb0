// Fixed-width fields of the report lines: a number right-aligned in a
// field (%3d), never cut.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fixed_text.hpp"

namespace linewatch {

template <std::size_t N>
void appendRightAligned(FixedText<N>& out, std::int64_t value, std::size_t width) {
    // A line's offset on a small chip, without a call.
    if (value >= 0 && value < 100 && width >= 2) {
        out.appendRepeated(' ', width - (value < 10 ? 1 : 2));
        out.appendBelowHundred(static_cast<std::uint32_t>(value));
        return;
    }
    // Unsigned negation, so that the most negative value has a magnitude.
    const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const std::size_t length = (value < 0 ? 1 : 0) + decimalDigitCount(magnitude);
    if (length < width) out.appendRepeated(' ', width - length);
    out.appendSigned(value);
}

}  // namespace linewatch
