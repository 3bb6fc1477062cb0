// A wall-clock reading as an RFC 3339 date and time with its UTC offset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "civil_date.hpp"
#include "fixed_text.hpp"
#include "wall_clock_reading.hpp"

namespace linewatch {

// 20 to 35 bytes for the years 0000 to 9999; at most 48 for any 64-bit
// reading and 32-bit offset ("-292277022725-01-08T05:15:44-596523:14" plus
// a fraction).
inline constexpr std::size_t wallClockTextMaxLength = 48;
using WallClockText = FixedText<64>;

// A caller that renders moment after moment keeps the local day it last
// rendered, whose date then needs no working out.
struct KeptDay {
    std::int64_t days = INT64_MIN;  // days since 1970-01-01; none at first
    CivilDate date;
};

// Writes the reading shifted by offsetSeconds (east of UTC) on the proleptic
// Gregorian calendar, as "YYYY-MM-DDTHH:MM:SS[.fraction]" and a suffix:
// - the year has at least 4 digits, "-" before a negative one (-0001), and
//   every digit of a year above 9999;
// - the fraction is the nanoseconds without trailing zeros, left out with
//   its point on a whole second;
// - the suffix is "Z" for an offset of exactly 0, otherwise "+hh:mm" or
//   "-hh:mm" of the offset truncated to whole minutes, so an offset under a
//   minute prints "+00:00" (RFC 3339 section 4.3 reserves "-00:00" for an
//   unknown offset).
// Defined for every 64-bit second count and every offset. Written at `at`,
// which has room for wallClockTextMaxLength bytes (text_cursor.hpp); `kept`
// is the day of the caller's last text, and becomes this one's.
char* putWallClockText(char* at, WallClockReading reading, std::int32_t offsetSeconds, KeptDay& kept);

// The same text on its own, with a kept day or none.
inline WallClockText wallClockText(WallClockReading reading, std::int32_t offsetSeconds, KeptDay& kept) {
    WallClockText text;
    text.appendPut<wallClockTextMaxLength>(
        [&](char* at) { return putWallClockText(at, reading, offsetSeconds, kept); });
    return text;
}
inline WallClockText wallClockText(WallClockReading reading, std::int32_t offsetSeconds) {
    KeptDay none;
    return wallClockText(reading, offsetSeconds, none);
}

}  // namespace linewatch
