// A wall-clock reading as an RFC 3339 date and time with its UTC offset.
#pragma once

#include <cstdint>

#include "fixed_text.hpp"
#include "wall_clock_reading.hpp"

namespace linewatch {

// 20 to 35 bytes for the years 0000 to 9999; at most 48 for any 64-bit
// reading and 32-bit offset ("-292277022725-01-08T05:15:44-596523:14" plus
// a fraction).
using WallClockText = FixedText<64>;

// The reading shifted by offsetSeconds (east of UTC) on the proleptic
// Gregorian calendar, as "YYYY-MM-DDTHH:MM:SS[.fraction]" and a suffix:
// - the year has at least 4 digits, "-" before a negative one (-0001), and
//   every digit of a year above 9999;
// - the fraction is the nanoseconds without trailing zeros, left out with
//   its point on a whole second;
// - the suffix is "Z" for an offset of exactly 0, otherwise "+hh:mm" or
//   "-hh:mm" of the offset truncated to whole minutes, so an offset under a
//   minute prints "+00:00" (RFC 3339 section 4.3 reserves "-00:00" for an
//   unknown offset).
// Defined for every 64-bit second count and every offset.
WallClockText wallClockText(WallClockReading reading, std::int32_t offsetSeconds);

}  // namespace linewatch
