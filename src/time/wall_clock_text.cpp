#include "wall_clock_text.hpp"

#include "constant_division.hpp"
#include "text_cursor.hpp"

namespace linewatch {

char* putWallClockText(char* at, WallClockReading reading, std::int32_t offsetSeconds, KeptDay& kept) {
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
        at = putDigits(at, static_cast<std::uint32_t>(date.year), 4);
    } else {
        // Every digit of a far year, and at least four.
        const std::uint64_t magnitude = date.year < 0 ? 0 - static_cast<std::uint64_t>(date.year)
                                                      : static_cast<std::uint64_t>(date.year);
        if (date.year < 0) *at++ = '-';
        at = magnitude < 10000 ? putDigits(at, static_cast<std::uint32_t>(magnitude), 4) : putUnsigned(at, magnitude);
    }
    *at++ = '-';
    at = putTwoDigits(at, static_cast<std::uint32_t>(date.month));
    *at++ = '-';
    at = putTwoDigits(at, static_cast<std::uint32_t>(date.day));
    *at++ = 'T';
    at = putTwoDigits(at, divideBy<3600>(secondOfDay));
    *at++ = ':';
    at = putTwoDigits(at, remainderBy<60>(divideBy<60>(secondOfDay)));
    *at++ = ':';
    at = putTwoDigits(at, remainderBy<60>(secondOfDay));

    at = putFraction(at, nanoseconds, 9);

    if (offsetSeconds == 0) {
        *at = 'Z';
        return at + 1;
    }
    // Seconds of an offset have no place in RFC 3339; they are cut off
    // toward zero, and what is left of a tiny offset still prints as +00:00.
    // Unsigned negation, so that the most negative offset has a magnitude.
    const std::uint32_t absoluteSeconds =
        offsetSeconds < 0 ? 0u - static_cast<std::uint32_t>(offsetSeconds) : static_cast<std::uint32_t>(offsetSeconds);
    const std::uint32_t absoluteMinutes = divideBy<60>(absoluteSeconds);
    *at++ = offsetSeconds < 0 && absoluteMinutes != 0 ? '-' : '+';
    const std::uint32_t hours = divideBy<60>(absoluteMinutes);
    at = hours < 100 ? putTwoDigits(at, hours) : putUnsigned(at, hours);
    *at++ = ':';
    return putTwoDigits(at, remainderBy<60>(absoluteMinutes));
}

}  // namespace linewatch
