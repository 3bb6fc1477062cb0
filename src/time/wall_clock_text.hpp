// A wall-clock reading as an RFC 3339 date and time with its UTC offset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "civil_date.hpp"
#include "constant_division.hpp"
#include "fixed_text.hpp"
#include "wall_clock_reading.hpp"

namespace linewatch {

// 20 to 35 bytes for the years 0000 to 9999; at most 48 for any 64-bit
// reading and 32-bit offset ("-292277022725-01-08T05:15:44-596523:14" plus
// a fraction).
using WallClockText = FixedText<64>;

// A caller that renders moment after moment keeps the local day it last
// rendered, whose date then needs no working out.
struct KeptDay {
    std::int64_t days = INT64_MIN;  // days since 1970-01-01; none at first
    CivilDate date;
};

// Appends the reading shifted by offsetSeconds (east of UTC) on the proleptic
// Gregorian calendar, as "YYYY-MM-DDTHH:MM:SS[.fraction]" and a suffix:
// - the year has at least 4 digits, "-" before a negative one (-0001), and
//   every digit of a year above 9999;
// - the fraction is the nanoseconds without trailing zeros, left out with
//   its point on a whole second;
// - the suffix is "Z" for an offset of exactly 0, otherwise "+hh:mm" or
//   "-hh:mm" of the offset truncated to whole minutes, so an offset under a
//   minute prints "+00:00" (RFC 3339 section 4.3 reserves "-00:00" for an
//   unknown offset).
// Defined for every 64-bit second count and every offset. `text` has room
// for it, as a WallClockText has: a report renders it in its own line.
// `kept` is the day of the caller's last text, and becomes this one's.
template <std::size_t N>
void appendWallClockText(FixedText<N>& text, WallClockReading reading, std::int32_t offsetSeconds, KeptDay& kept) {
    constexpr std::int64_t nanosecondsPerSecond = 1000000000;

    // The clock gives nanoseconds within the second; anything else is
    // folded into the seconds first, the slow way.
    std::int64_t carriedSeconds = 0;
    std::uint32_t nanoseconds = static_cast<std::uint32_t>(reading.nanoseconds);
    if (reading.nanoseconds < 0 || reading.nanoseconds >= nanosecondsPerSecond) {
        carriedSeconds = floorDiv(reading.nanoseconds, nanosecondsPerSecond);
        nanoseconds = static_cast<std::uint32_t>(floorMod(reading.nanoseconds, nanosecondsPerSecond));
    }
    // Days and second of day are split off first, and the offset and the
    // carried seconds are added to the second of day alone: adding them to
    // the seconds could overflow near the ends of the 64-bit range.
    const DaysAndSecond utc = splitDays(reading.seconds);
    const DaysAndSecond local = splitDays(std::int64_t{utc.second} + offsetSeconds + carriedSeconds);
    const std::int64_t days = utc.days + local.days;
    if (days != kept.days) kept = {days, civilFromDays(days)};
    const CivilDate& date = kept.date;
    const std::uint32_t secondOfDay = static_cast<std::uint32_t>(local.second);

    if (date.year >= 0 && date.year <= 9999) {
        text.appendDigits(static_cast<std::uint32_t>(date.year), 4);
    } else {
        text.appendSigned(date.year, 4);
    }
    text.append('-');
    text.appendTwoDigits(static_cast<std::uint32_t>(date.month));
    text.append('-');
    text.appendTwoDigits(static_cast<std::uint32_t>(date.day));
    text.append('T');
    text.appendTwoDigits(secondOfDay / 3600u);
    text.append(':');
    text.appendTwoDigits(secondOfDay / 60u % 60u);
    text.append(':');
    text.appendTwoDigits(secondOfDay % 60u);

    text.appendFraction(nanoseconds, 9);

    if (offsetSeconds == 0) {
        text.append('Z');
        return;
    }
    // Seconds of an offset have no place in RFC 3339; they are cut off
    // toward zero, and what is left of a tiny offset still prints as +00:00.
    const std::int32_t minutes = offsetSeconds / 60;
    text.append(minutes < 0 ? '-' : '+');
    // Within 32 bits: a minute count's magnitude is at most 2^31 / 60.
    const std::uint32_t absoluteMinutes = static_cast<std::uint32_t>(minutes < 0 ? -minutes : minutes);
    if (const std::uint32_t hours = absoluteMinutes / 60u; hours < 100) {
        text.appendTwoDigits(hours);
    } else {
        text.appendUnsigned(hours);
    }
    text.append(':');
    text.appendTwoDigits(absoluteMinutes % 60u);
}

// The same text on its own.
inline WallClockText wallClockText(WallClockReading reading, std::int32_t offsetSeconds) {
    WallClockText text;
    KeptDay none;
    appendWallClockText(text, reading, offsetSeconds, none);
    return text;
}

}  // namespace linewatch
