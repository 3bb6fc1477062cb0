#include "span_text.hpp"

#include <string_view>

#include "constant_division.hpp"
#include "text_cursor.hpp"

namespace linewatch {
namespace {

using namespace std::string_view_literals;

// The value magnitude / scale, where scale is 10^places, as a decimal
// number: the integer part, then "." and the fraction digits without their
// trailing zeros, or no point at all when every fraction digit is zero. The
// scale is a constant, so that its division is a multiply (divideBy).
template <std::uint32_t scale, std::size_t places>
char* putScaled(char* at, std::uint32_t magnitude) {
    return putFraction(putUnsigned(at, divideBy<scale>(magnitude)), remainderBy<scale>(magnitude), places);
}

}  // namespace

char* putSpanText(char* at, std::int64_t nanoseconds) {
    if (nanoseconds == 0) return putText(at, "0s"sv);
    // Unsigned negation, so that the most negative count has a magnitude.
    std::uint64_t magnitude = static_cast<std::uint64_t>(nanoseconds);
    if (nanoseconds < 0) {
        *at++ = '-';
        magnitude = 0 - magnitude;
    }

    constexpr std::uint32_t microsecond = 1000;
    constexpr std::uint32_t millisecond = 1000 * microsecond;
    constexpr std::uint32_t second = 1000 * millisecond;
    if (magnitude < microsecond) {
        return putText(putUnsigned(at, magnitude), "ns"sv);
    }
    if (magnitude < millisecond) {
        return putText(putScaled<microsecond, 3>(at, static_cast<std::uint32_t>(magnitude)), "\xC2\xB5s"sv);  // U+00B5 MICRO SIGN
    }
    if (magnitude < second) {
        return putText(putScaled<millisecond, 6>(at, static_cast<std::uint32_t>(magnitude)), "ms"sv);
    }
    const std::uint64_t seconds = divideByBillion(magnitude);
    const std::uint32_t fraction = static_cast<std::uint32_t>(magnitude - seconds * second);
    // At most 2^63 ns is under 2^34 s, so a sixteenth of the seconds fits
    // 32 bits, and 3600 is 16 · 225.
    const std::uint32_t hours = divideBy<225>(static_cast<std::uint32_t>(seconds >> 4));
    const std::uint32_t secondOfHour = static_cast<std::uint32_t>(seconds - std::uint64_t{hours} * 3600u);
    if (hours > 0) {
        at = putUnsigned(at, hours);
        *at++ = 'h';
    }
    if (seconds >= 60) {
        at = putBelowHundred(at, divideBy<60>(secondOfHour));
        *at++ = 'm';
    }
    at = putFraction(putBelowHundred(at, remainderBy<60>(secondOfHour)), fraction, 9);
    *at = 's';
    return at + 1;
}

}  // namespace linewatch
