#include "span_text.hpp"

namespace linewatch {
namespace {

constexpr std::uint64_t powerOfTen(std::size_t places) {
    std::uint64_t power = 1;
    for (std::size_t i = 0; i < places; ++i) power *= 10;
    return power;
}

// The value magnitude / 10^places as a decimal number: the integer part,
// then "." and the fraction digits without their trailing zeros, or no
// point at all when every fraction digit is zero.
void appendScaled(SpanText& text, std::uint64_t magnitude, std::size_t places) {
    const std::uint64_t scale = powerOfTen(places);
    text.appendUnsigned(magnitude / scale);
    text.appendFraction(magnitude % scale, places);
}

}  // namespace

SpanText spanText(std::int64_t nanoseconds) {
    SpanText text;
    if (nanoseconds == 0) {
        text.append("0s");
        return text;
    }
    // Unsigned negation, so that the most negative count has a magnitude.
    std::uint64_t magnitude = static_cast<std::uint64_t>(nanoseconds);
    if (nanoseconds < 0) {
        text.append('-');
        magnitude = 0 - magnitude;
    }

    constexpr std::uint64_t microsecond = 1000;
    constexpr std::uint64_t millisecond = 1000 * microsecond;
    constexpr std::uint64_t second = 1000 * millisecond;
    if (magnitude < microsecond) {
        text.appendUnsigned(magnitude);
        text.append("ns");
    } else if (magnitude < millisecond) {
        appendScaled(text, magnitude, 3);
        text.append("\xC2\xB5s");  // U+00B5 MICRO SIGN
    } else if (magnitude < second) {
        appendScaled(text, magnitude, 6);
        text.append("ms");
    } else {
        const std::uint64_t seconds = magnitude / second;
        if (seconds >= 3600) {
            text.appendUnsigned(seconds / 3600);
            text.append('h');
        }
        if (seconds >= 60) {
            text.appendUnsigned(seconds / 60 % 60);
            text.append('m');
        }
        appendScaled(text, seconds % 60 * second + magnitude % second, 9);
        text.append('s');
    }
    return text;
}

}  // namespace linewatch
