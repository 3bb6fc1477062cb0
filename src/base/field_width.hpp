// Fixed-width fields of the report lines: a number right-aligned in a
// field (%3d) and a text left-aligned in one (%-7s). Neither ever cuts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fixed_text.hpp"

namespace linewatch {

// Width is counted in code points: UTF-8 continuation bytes do not count.
constexpr std::size_t codePointCount(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

template <std::size_t N>
constexpr void appendRightAligned(FixedText<N>& out, std::int64_t value, std::size_t width) {
    // Unsigned negation, so that the most negative value has a magnitude.
    const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const std::size_t length = (value < 0 ? 1 : 0) + decimalDigitCount(magnitude);
    if (length < width) out.appendRepeated(' ', width - length);
    out.appendSigned(value);
}

template <std::size_t N>
constexpr void appendLeftAligned(FixedText<N>& out, std::string_view text, std::size_t width) {
    out.append(text);
    const std::size_t length = codePointCount(text);
    if (length < width) out.appendRepeated(' ', width - length);
}

}  // namespace linewatch
