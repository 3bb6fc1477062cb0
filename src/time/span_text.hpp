// The text of a signed span of nanoseconds, in the style of "1h2m3.5s".
#pragma once

#include <cstddef>
#include <cstdint>

#include "constant_division.hpp"
#include "fixed_text.hpp"

namespace linewatch {

namespace spanDetail {

// The value magnitude / scale, where scale is 10^places, as a decimal
// number: the integer part, then "." and the fraction digits without their
// trailing zeros, or no point at all when every fraction digit is zero. The
// scale is a constant, so that its division is a multiply.
template <std::uint32_t scale, std::size_t places, std::size_t N>
void appendScaled(FixedText<N>& text, std::uint32_t magnitude) {
    text.appendUnsigned(magnitude / scale);
    text.appendFraction(magnitude % scale, places);
}

}  // namespace spanDetail

// The longest text is that of the most negative count,
// "-2562047h47m16.854775808s": 25 bytes.
using SpanText = FixedText<32>;

// "0s" for zero; below a microsecond "<n>ns"; below a millisecond
// microseconds with up to 3 fraction digits and "µs" (U+00B5 in UTF-8);
// below a second milliseconds with up to 6 and "ms"; otherwise hours,
// minutes and seconds with up to 9 fraction digits, leading units left out
// while they are zero ("1m0s", "1h0m0s", "25h1m1s"). Trailing fraction
// zeros are dropped, and with them the point. "-" before a negative span.
// Appended to `text`, which has room for it, as a SpanText has: a report
// renders it in its own line.
template <std::size_t N>
void appendSpanText(FixedText<N>& text, std::int64_t nanoseconds) {
    if (nanoseconds == 0) {
        text.append("0s");
        return;
    }
    // Unsigned negation, so that the most negative count has a magnitude.
    std::uint64_t magnitude = static_cast<std::uint64_t>(nanoseconds);
    if (nanoseconds < 0) {
        text.append('-');
        magnitude = 0 - magnitude;
    }

    constexpr std::uint32_t microsecond = 1000;
    constexpr std::uint32_t millisecond = 1000 * microsecond;
    constexpr std::uint32_t second = 1000 * millisecond;
    if (magnitude < microsecond) {
        text.appendUnsigned(magnitude);
        text.append("ns");
    } else if (magnitude < millisecond) {
        spanDetail::appendScaled<microsecond, 3>(text, static_cast<std::uint32_t>(magnitude));
        text.append("\xC2\xB5s");  // U+00B5 MICRO SIGN
    } else if (magnitude < second) {
        spanDetail::appendScaled<millisecond, 6>(text, static_cast<std::uint32_t>(magnitude));
        text.append("ms");
    } else {
        const std::uint64_t seconds = divideByBillion(magnitude);
        const std::uint32_t fraction = static_cast<std::uint32_t>(magnitude - seconds * second);
        // At most 2^63 ns is under 2^34 s, so a sixteenth of the seconds fits
        // 32 bits, and 3600 is 16 · 225.
        const std::uint32_t hours = static_cast<std::uint32_t>(seconds >> 4) / 225u;
        const std::uint32_t secondOfHour = static_cast<std::uint32_t>(seconds - std::uint64_t{hours} * 3600u);
        if (hours > 0) {
            text.appendUnsigned(hours);
            text.append('h');
        }
        if (seconds >= 60) {
            text.appendBelowHundred(secondOfHour / 60u);
            text.append('m');
        }
        text.appendBelowHundred(secondOfHour % 60u);
        text.appendFraction(fraction, 9);
        text.append('s');
    }
}

// The same text on its own.
inline SpanText spanText(std::int64_t nanoseconds) {
    SpanText text;
    appendSpanText(text, nanoseconds);
    return text;
}

}  // namespace linewatch
