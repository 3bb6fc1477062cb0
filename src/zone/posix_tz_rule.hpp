// The rule string that ends a TZif file of version 2 or 3 (its footer): a
// POSIX TZ string (POSIX.1-2017 section 8.3) with the extensions of RFC 8536
// section 3.3.1. It gives local time for the moments after the file's last
// transition, as every year's two changes between standard and summer time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace linewatch {

// Longer rule texts are not read; zic writes fewer than 60 bytes.
constexpr std::size_t maxPosixTzRuleLength = 255;

// The local date of a change, in one of the three POSIX forms.
struct ChangeDate {
    enum class Form : std::uint8_t {
        julian,        // "Jn": day n of 1..365; February 29 is never counted
        zeroBased,     // "n": day n of 0..365; February 29 is counted in leap years
        monthWeekDay,  // "Mm.w.d": weekday d (0 is Sunday) of week w of month m;
                       // week 5 is the month's last such weekday
    };
    Form form = Form::julian;
    std::uint16_t day = 1;   // n of the first two forms, d of the third
    std::uint8_t month = 1;  // m, 1..12
    std::uint8_t week = 1;   // w, 1..5

    friend bool operator==(const ChangeDate&, const ChangeDate&) = default;
};

// A change: its local date and the local time of day on that date, in the
// time that is in force before it (standard time for the start of summer
// time, summer time for its end).
struct Change {
    ChangeDate date;
    std::int32_t time = 7200;  // seconds, -167 h to +167 h; 02:00 when not given

    friend bool operator==(const Change&, const Change&) = default;
};

// The instants summer time starts and ends in one year, in seconds since
// 1970-01-01 00:00:00 UTC. Either may come first (the southern hemisphere
// starts summer time late in the year), and either may lie a few days
// outside the year.
struct YearChanges {
    std::int64_t start = 0;
    std::int64_t end = 0;

    friend bool operator==(const YearChanges&, const YearChanges&) = default;
};

// The moments from `first` to `last`, both included (seconds since
// 1970-01-01 00:00:00 UTC), over which a zone's offset stays the same. One
// that a caller keeps answers the moments it holds without a lookup.
struct OffsetSpan {
    std::int64_t first = 1;
    std::int64_t last = 0;  // empty while last is before first
    std::int32_t offset = 0;

    bool holds(std::int64_t seconds) const { return first <= seconds && seconds <= last; }
};

struct RuleYear;

struct PosixTzRule {
    std::int32_t standardOffset = 0;  // seconds east of UTC
    bool hasSummerTime = false;       // without it the standard offset holds at every moment
    std::int32_t summerOffset = 0;    // seconds east of UTC
    Change start;                     // of summer time
    Change end;

    // The offset in force at a moment. A moment is judged by the two
    // changes of its own year in UTC, as the C library does: summer time
    // holds from the start (inclusive) to the end (exclusive), so not at
    // all when both fall on one instant, or, when the end comes first in
    // the year, everywhere outside the end to the start.
    // Summer time that lasts a whole year from its start holds all that
    // year (RFC 8536 section 3.3.1: "EST5EDT,0/0,J365/25"). Defined for
    // every 64-bit moment; no allocation.
    std::int32_t offsetAt(std::int64_t seconds) const;
    // The same, with the moment's year taken from `year` when it holds that
    // year of this rule, and put there otherwise.
    std::int32_t offsetAt(std::int64_t seconds, RuleYear& year) const;
    // The offset at a moment and the span around it that keeps it, within
    // the moment's year: between the year's ends and its changes. A span
    // that would reach past the 64-bit range ends at its end.
    OffsetSpan offsetSpanAt(std::int64_t seconds) const;

    // The two changes of a year (of a rule with summer time). The program
    // never asks, offsetAt() works them out on its own; this is for the
    // tests and the fuzzer, which check the instants themselves and probe
    // the offsets right at them.
    YearChanges changesIn(std::int32_t year) const;

    friend bool operator==(const PosixTzRule&, const PosixTzRule&) = default;
};

// What a rule says about one UTC year: where the year lies and when summer
// time holds in it. A caller that asks about moment after moment (an edge
// report each) keeps one, so that the year's changes are worked out once a
// year instead of at every moment. It starts empty. It keeps a copy of the
// rule it was worked out for, not the rule's address, so that it never
// answers for another rule, even one that comes to lie at the same address.
struct RuleYear {
    PosixTzRule rule;            // the rule it was worked out for
    std::int64_t firstDay = 0;   // January 1, in days since 1970-01-01
    std::int64_t endDay = 0;     // January 1 of the next year; empty while endDay is firstDay
    std::int64_t start = 0;      // the changes, in seconds after
    std::int64_t end = 0;        // January 1, 00:00:00 UTC
    bool allYear = false;        // summer time from start to end covers the year
};

// The rule a text states, or nullopt when the text is not one, is longer
// than maxPosixTzRuleLength, or has a number out of its range:
//   std offset [dst [offset] ,start[/time],end[/time]]
// - a name is 3 or more letters, or 3 or more letters, digits, "+" and "-"
//   between "<" and ">";
// - an offset is [+-]hh[:mm[:ss]], hours 0..24, west of UTC when positive;
//   summer time is one hour ahead of standard time when it has none;
// - start and end are "Jn" (1..365), "n" (0..365) or "Mm.w.d" (m 1..12,
//   w 1..5, d 0..6), each with an optional time [+-]h[:mm[:ss]] whose
//   hours run from -167 to 167 (RFC 8536 section 3.3.1).
// A summer-time name without the start and end is not taken: which rule
// would apply is left open by POSIX. The text is untrusted input.
std::optional<PosixTzRule> parsePosixTzRule(std::string_view text);

}  // namespace linewatch
