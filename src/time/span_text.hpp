// The text of a signed span of nanoseconds, in the style of "1h2m3.5s".
#pragma once

#include <cstddef>
#include <cstdint>

#include "fixed_text.hpp"

namespace linewatch {

// The longest text is that of the most negative count,
// "-2562047h47m16.854775808s": 25 bytes.
inline constexpr std::size_t spanTextMaxLength = 25;
using SpanText = FixedText<32>;

// "0s" for zero; below a microsecond "<n>ns"; below a millisecond
// microseconds with up to 3 fraction digits and "µs" (U+00B5 in UTF-8);
// below a second milliseconds with up to 6 and "ms"; otherwise hours,
// minutes and seconds with up to 9 fraction digits, leading units left out
// while they are zero ("1m0s", "1h0m0s", "25h1m1s"). Trailing fraction
// zeros are dropped, and with them the point. "-" before a negative span.
// Written at `at`, which has room for spanTextMaxLength bytes
// (text_cursor.hpp).
char* putSpanText(char* at, std::int64_t nanoseconds);

// The same text on its own.
inline SpanText spanText(std::int64_t nanoseconds) {
    SpanText text;
    text.appendPut<spanTextMaxLength>([&](char* at) { return putSpanText(at, nanoseconds); });
    return text;
}

}  // namespace linewatch
