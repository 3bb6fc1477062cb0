#include "wall_clock_text.hpp"

#include "civil_date.hpp"
#include "constant_division.hpp"

namespace linewatch {

WallClockText wallClockText(WallClockReading reading, std::int32_t offsetSeconds) {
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
    const CivilDate date = civilFromDays(utc.days + local.days);
    const std::uint32_t secondOfDay = static_cast<std::uint32_t>(local.second);

    WallClockText text;
    if (date.year >= 0 && date.year <= 9999) {
        text.appendDigits(static_cast<std::uint32_t>(date.year), 4);
    } else {
        text.appendSigned(date.year, 4);
    }
    text.append('-');
    text.appendDigits(static_cast<std::uint32_t>(date.month), 2);
    text.append('-');
    text.appendDigits(static_cast<std::uint32_t>(date.day), 2);
    text.append('T');
    text.appendDigits(secondOfDay / 3600u, 2);
    text.append(':');
    text.appendDigits(secondOfDay / 60u % 60u, 2);
    text.append(':');
    text.appendDigits(secondOfDay % 60u, 2);

    text.appendFraction(nanoseconds, 9);

    if (offsetSeconds == 0) {
        text.append('Z');
        return text;
    }
    // Seconds of an offset have no place in RFC 3339; they are cut off
    // toward zero, and what is left of a tiny offset still prints as +00:00.
    const std::int32_t minutes = offsetSeconds / 60;
    text.append(minutes < 0 ? '-' : '+');
    // Within 32 bits: a minute count's magnitude is at most 2^31 / 60.
    const std::uint32_t absoluteMinutes = static_cast<std::uint32_t>(minutes < 0 ? -minutes : minutes);
    text.appendUnsigned(absoluteMinutes / 60u, 2);
    text.append(':');
    text.appendDigits(absoluteMinutes % 60u, 2);
    return text;
}

}  // namespace linewatch
