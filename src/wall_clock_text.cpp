#include "wall_clock_text.hpp"

#include "civil_date.hpp"
#include "local_zone.hpp"

namespace linewatch {

WallClockText wallClockText(WallClockReading reading, std::int32_t offsetSeconds) {
    constexpr std::int64_t secondsPerDay = 86400;
    constexpr std::int64_t nanosecondsPerSecond = 1000000000;

    // Days and second of day are split off first, and the offset (and any
    // whole seconds hiding in the nanoseconds) is added to the second of
    // day alone: adding it to the seconds could overflow near the ends of
    // the 64-bit range.
    const std::int64_t nanoseconds = floorMod(reading.nanoseconds, nanosecondsPerSecond);
    const std::int64_t localSecondOfDay = floorMod(reading.seconds, secondsPerDay) + offsetSeconds +
                                          floorDiv(reading.nanoseconds, nanosecondsPerSecond);
    const std::int64_t days =
        floorDiv(reading.seconds, secondsPerDay) + floorDiv(localSecondOfDay, secondsPerDay);
    const std::int64_t secondOfDay = floorMod(localSecondOfDay, secondsPerDay);
    const CivilDate date = civilFromDays(days);

    WallClockText text;
    text.appendSigned(date.year, 4);
    text.append('-');
    text.appendUnsigned(static_cast<std::uint64_t>(date.month), 2);
    text.append('-');
    text.appendUnsigned(static_cast<std::uint64_t>(date.day), 2);
    text.append('T');
    text.appendUnsigned(static_cast<std::uint64_t>(secondOfDay / 3600), 2);
    text.append(':');
    text.appendUnsigned(static_cast<std::uint64_t>(secondOfDay / 60 % 60), 2);
    text.append(':');
    text.appendUnsigned(static_cast<std::uint64_t>(secondOfDay % 60), 2);

    text.appendFraction(static_cast<std::uint64_t>(nanoseconds), 9);

    if (offsetSeconds == 0) {
        text.append('Z');
        return text;
    }
    // Seconds of an offset have no place in RFC 3339; they are cut off
    // toward zero, and what is left of a tiny offset still prints as +00:00.
    const std::int64_t minutes = offsetSeconds / 60;
    text.append(minutes < 0 ? '-' : '+');
    const std::uint64_t absoluteMinutes = static_cast<std::uint64_t>(minutes < 0 ? -minutes : minutes);
    text.appendUnsigned(absoluteMinutes / 60, 2);
    text.append(':');
    text.appendUnsigned(absoluteMinutes % 60, 2);
    return text;
}

WallClockText localWallClockText(WallClockReading reading) {
    // After a zone file's last transition each thread keeps the footer
    // rule's current year, so its changes are worked out once a year, not
    // at every report.
    thread_local RuleYear footerYear;
    return wallClockText(reading, localZone().offsetAt(reading.seconds, footerYear));
}

}  // namespace linewatch
