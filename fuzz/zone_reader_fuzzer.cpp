// Feeds arbitrary bytes to the TZif reader. Whatever it accepts is checked
// against a second, deliberately plain reader written here from the file
// layout, and its offsets are checked at the moments where mistakes hide:
// both ends of the 64-bit range, each transition and its neighbours, and
// the changes of the footer's rule. Input that is no TZif file is also
// read as a footer rule alone, so the fuzzer reaches the rule reader
// without building a file around it. The plain rule reader and its
// calendar (the fuzzers' own, plain_calendar.hpp, with the days of a month
// or year walked one by one) are written unlike posix_tz_rule.cpp on
// purpose.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "plain_calendar.hpp"
#include "posix_tz_rule.hpp"
#include "require.hpp"
#include "tzif.hpp"
#include "wall_clock_text.hpp"

namespace {

using linewatch::LocalTimeType;
using linewatch::OffsetSpan;
using linewatch::PosixTzRule;
using linewatch::Transition;
using linewatch::YearChanges;
using linewatch::Zone;
using plain_calendar::daysToYear;
using plain_calendar::floorDiv;
using plain_calendar::floorMod;
using plain_calendar::monthLength;
using plain_calendar::Wide;
using plain_calendar::yearOfDay;

constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

// ---- The footer rule, read plainly ----

// A change of a plain rule: form 'J', 'n' or 'M' with its numbers, and the
// local time of day in seconds.
struct PlainChange {
    char form = 'n';
    int first = 0, week = 0, weekday = 0;  // n, or the month of M
    long seconds = 7200;
};

struct PlainRule {
    long standardEast = 0;
    bool summer = false;
    long summerEast = 0;
    PlainChange start, end;
};

// Whole runs of digits are taken first and judged afterwards, unlike the
// reader under test, which stops at its digit limit.
struct RuleText {
    std::string_view text;

    bool take(char c) {
        if (text.empty() || text.front() != c) return false;
        text.remove_prefix(1);
        return true;
    }
    std::string_view run(std::string_view allowed) {
        const std::size_t length = std::min(text.find_first_not_of(allowed), text.size());
        const std::string_view taken = text.substr(0, length);
        text.remove_prefix(length);
        return taken;
    }
    // A run of 1 to maxDigits digits worth at most maxValue.
    std::optional<long> number(std::size_t maxDigits, long maxValue) {
        const std::string_view digits = run("0123456789");
        if (digits.empty() || digits.size() > maxDigits) return std::nullopt;
        long value = 0;
        for (char c : digits) value = value * 10 + (c - '0');
        if (value > maxValue) return std::nullopt;
        return value;
    }
    bool name() {
        static constexpr std::string_view letters =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        if (take('<')) {
            const std::string_view quoted =
                run("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-");
            return quoted.size() >= 3 && take('>');
        }
        return run(letters).size() >= 3;
    }
    std::optional<long> clock(std::size_t hourDigits, long maxHours) {
        long sign = 1;
        if (take('-')) {
            sign = -1;
        } else {
            take('+');
        }
        const std::optional<long> hours = number(hourDigits, maxHours);
        if (!hours) return std::nullopt;
        long total = *hours * 3600;
        if (take(':')) {
            const std::optional<long> minutes = number(2, 59);
            if (!minutes) return std::nullopt;
            total += *minutes * 60;
            if (take(':')) {
                const std::optional<long> seconds = number(2, 59);
                if (!seconds) return std::nullopt;
                total += *seconds;
            }
        }
        return sign * total;
    }
    std::optional<PlainChange> change() {
        if (!take(',')) return std::nullopt;
        PlainChange result;
        std::optional<long> value;
        if (take('J')) {
            result.form = 'J';
            value = number(3, 365);
            if (!value || *value == 0) return std::nullopt;
            result.first = static_cast<int>(*value);
        } else if (take('M')) {
            result.form = 'M';
            const std::optional<long> month = number(2, 12);
            if (!month || *month == 0 || !take('.')) return std::nullopt;
            const std::optional<long> week = number(1, 5);
            if (!week || *week == 0 || !take('.')) return std::nullopt;
            const std::optional<long> weekday = number(1, 6);
            if (!weekday) return std::nullopt;
            result.first = static_cast<int>(*month);
            result.week = static_cast<int>(*week);
            result.weekday = static_cast<int>(*weekday);
        } else {
            value = number(3, 365);
            if (!value) return std::nullopt;
            result.first = static_cast<int>(*value);
        }
        if (take('/')) {
            const std::optional<long> time = clock(3, 167);
            if (!time) return std::nullopt;
            result.seconds = *time;
        }
        return result;
    }
};

std::optional<PlainRule> plainRule(std::string_view text) {
    if (text.size() > 255) return std::nullopt;
    RuleText rest{text};
    PlainRule rule;
    if (!rest.name()) return std::nullopt;
    const std::optional<long> standardWest = rest.clock(2, 24);
    if (!standardWest) return std::nullopt;
    rule.standardEast = -*standardWest;
    if (rest.text.empty()) return rule;
    if (!rest.name()) return std::nullopt;
    rule.summer = true;
    rule.summerEast = rule.standardEast + 3600;
    if (!rest.text.empty() && rest.text.front() != ',') {
        const std::optional<long> summerWest = rest.clock(2, 24);
        if (!summerWest) return std::nullopt;
        rule.summerEast = -*summerWest;
    }
    const std::optional<PlainChange> start = rest.change();
    const std::optional<PlainChange> end = rest.change();
    if (!start || !end || !rest.text.empty()) return std::nullopt;
    rule.start = *start;
    rule.end = *end;
    return rule;
}

// The local date of a change in a year, as days from 1970-01-01, found by
// walking the calendar.
Wide changeDay(const PlainChange& change, Wide year) {
    const Wide january1 = daysToYear(year);
    if (change.form == 'n') return january1 + change.first;
    if (change.form == 'J') {
        // Count the days of the year, February 29 left out.
        Wide day = january1;
        int counted = 0;
        for (int month = 1; month <= 12; ++month) {
            for (int dayOfMonth = 1; dayOfMonth <= monthLength(year, month); ++dayOfMonth, ++day) {
                if (month == 2 && dayOfMonth == 29) continue;
                if (++counted == change.first) return day;
            }
        }
        std::abort();  // J1..J365 always falls in the year
    }
    Wide first = january1;
    for (int month = 1; month < change.first; ++month) first += monthLength(year, month);
    // 2000-01-01 (day 10957) was a Saturday.
    Wide found = -1;
    int seen = 0;
    for (int dayOfMonth = 0; dayOfMonth < monthLength(year, change.first); ++dayOfMonth) {
        if (floorMod(first + dayOfMonth - 10957 + 6, 7) != change.weekday) continue;
        found = first + dayOfMonth;
        if (++seen == change.week) break;
    }
    return found;
}

struct PlainChanges {
    Wide start, end;
};

PlainChanges plainChanges(const PlainRule& rule, Wide year) {
    return {changeDay(rule.start, year) * 86400 + rule.start.seconds - rule.standardEast,
            changeDay(rule.end, year) * 86400 + rule.end.seconds - rule.summerEast};
}

long plainRuleOffset(const PlainRule& rule, std::int64_t moment) {
    if (!rule.summer) return rule.standardEast;
    const Wide year = yearOfDay(floorDiv(moment, 86400));
    const PlainChanges changes = plainChanges(rule, year);
    const Wide yearSeconds = (daysToYear(year + 1) - daysToYear(year)) * 86400;
    bool summer = false;
    if (changes.end < changes.start) {
        // The end comes first in the year: standard time lies between.
        summer = !(changes.end <= moment && moment < changes.start);
    } else if (changes.end - changes.start >= yearSeconds) {
        summer = true;  // no room left for standard time
    } else {
        summer = changes.start <= moment && moment < changes.end;
    }
    return summer ? rule.summerEast : rule.standardEast;
}

// The rule read by the reader under test agrees with the plain one in its
// offsets, in the changes of the given years, and at the moments around
// those changes.
void checkRule(const PosixTzRule& rule, const PlainRule& plain, std::span<const std::int64_t> moments,
               std::span<const std::int32_t> years) {
    REQUIRE(rule.standardOffset == plain.standardEast);
    REQUIRE(rule.hasSummerTime == plain.summer);
    if (!rule.hasSummerTime) {
        for (std::int64_t moment : moments) REQUIRE(rule.offsetAt(moment) == plain.standardEast);
        return;
    }
    REQUIRE(rule.summerOffset == plain.summerEast);
    // Each moment asked afresh and with the year kept from the moment
    // before, as the wall-clock text keeps it.
    linewatch::RuleYear kept;
    const auto check = [&](std::int64_t moment) {
        const long expected = plainRuleOffset(plain, moment);
        REQUIRE(rule.offsetAt(moment) == expected);
        REQUIRE(rule.offsetAt(moment, kept) == expected);
    };
    for (std::int64_t moment : moments) check(moment);
    for (std::int32_t year : years) {
        const YearChanges changes = rule.changesIn(year);
        const PlainChanges expected = plainChanges(plain, year);
        REQUIRE(changes.start == expected.start);
        REQUIRE(changes.end == expected.end);
        for (std::int64_t instant : {changes.start, changes.end}) {
            for (std::int64_t moment : {instant - 1, instant, instant + 1}) check(moment);
        }
    }
}

// ---- The file, read plainly ----

// What a well-formed file holds, read by the plain reader.
struct PlainZone {
    std::vector<LocalTimeType> types;
    std::vector<Transition> transitions;
    std::optional<PlainRule> footer;
};

std::uint64_t bigEndian(const std::uint8_t* at, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = value << 8 | at[i];
    return value;
}

// Header counts in file order: isutcnt, isstdcnt, leapcnt, timecnt,
// typecnt, charcnt. The header is 44 bytes; offsets are from its start.
struct PlainHeader {
    std::uint64_t isut, isstd, leap, time, type, chars;
};

std::optional<PlainHeader> plainHeader(std::span<const std::uint8_t> bytes, std::size_t at) {
    if (bytes.size() < 44 || at > bytes.size() - 44) return std::nullopt;
    if (std::memcmp(bytes.data() + at, "TZif", 4) != 0) return std::nullopt;
    const std::uint8_t* counts = bytes.data() + at + 20;
    return PlainHeader{bigEndian(counts, 4),      bigEndian(counts + 4, 4),
                       bigEndian(counts + 8, 4),  bigEndian(counts + 12, 4),
                       bigEndian(counts + 16, 4), bigEndian(counts + 20, 4)};
}

// Whole-block size in unsigned 128 bits, so no count can wrap it.
unsigned __int128 plainBlockSize(const PlainHeader& h, unsigned timeSize) {
    return static_cast<unsigned __int128>(h.time) * (timeSize + 1) +
           static_cast<unsigned __int128>(h.type) * 6 + h.chars +
           static_cast<unsigned __int128>(h.leap) * (timeSize + 4) + h.isstd + h.isut;
}

std::optional<PlainZone> plainBlock(std::span<const std::uint8_t> bytes, std::size_t headerAt,
                                    unsigned timeSize, std::size_t* end = nullptr) {
    const std::optional<PlainHeader> h = plainHeader(bytes, headerAt);
    if (!h) return std::nullopt;
    if (h->type < 1 || h->type > 256) return std::nullopt;
    if ((h->isstd != 0 && h->isstd != h->type) || (h->isut != 0 && h->isut != h->type)) {
        return std::nullopt;
    }
    const std::size_t data = headerAt + 44;
    if (plainBlockSize(*h, timeSize) > bytes.size() - data) return std::nullopt;

    PlainZone zone;
    const std::size_t typeIndices = data + h->time * timeSize;
    for (std::size_t i = 0; i < h->time; ++i) {
        const std::uint64_t raw = bigEndian(bytes.data() + data + i * timeSize, timeSize);
        const std::int64_t time = timeSize == 4
                                      ? std::int64_t{static_cast<std::int32_t>(raw)}
                                      : static_cast<std::int64_t>(raw);
        const std::uint8_t type = bytes[typeIndices + i];
        if (type >= h->type) return std::nullopt;
        if (i > 0 && time <= zone.transitions.back().time) return std::nullopt;
        zone.transitions.push_back({time, type});
    }
    const std::size_t typeRecords = typeIndices + h->time;
    for (std::size_t i = 0; i < h->type; ++i) {
        const std::uint8_t* record = bytes.data() + typeRecords + 6 * i;
        const auto offset = static_cast<std::int32_t>(bigEndian(record, 4));
        if (offset == std::numeric_limits<std::int32_t>::min()) return std::nullopt;
        if (record[4] > 1) return std::nullopt;
        if (record[5] >= h->chars) return std::nullopt;
        zone.types.push_back({offset, record[4] == 1});
    }
    if (end != nullptr) *end = data + static_cast<std::size_t>(plainBlockSize(*h, timeSize));
    return zone;
}

std::optional<PlainZone> plainRead(std::span<const std::uint8_t> bytes) {
    const std::optional<PlainHeader> first = plainHeader(bytes, 0);
    if (!first) return std::nullopt;
    const std::uint8_t version = bytes[4];
    if (version == 0) return plainBlock(bytes, 0, 4);
    if (version != '2' && version != '3') return std::nullopt;
    const unsigned __int128 secondAt = 44 + plainBlockSize(*first, 4);
    if (secondAt > bytes.size()) return std::nullopt;
    const auto at = static_cast<std::size_t>(secondAt);
    if (bytes.size() - at < 5 || bytes[at + 4] != version) return std::nullopt;
    std::size_t end = 0;
    std::optional<PlainZone> zone = plainBlock(bytes, at, 8, &end);
    // The footer: a newline, the rule, a newline. Anything else is no rule.
    if (zone) {
        const std::string_view rest(reinterpret_cast<const char*>(bytes.data()) + end, bytes.size() - end);
        const std::size_t closing = rest.find('\n', 1);
        if (!rest.empty() && rest[0] == '\n' && closing != std::string_view::npos) {
            zone->footer = plainRule(rest.substr(1, closing - 1));
        }
    }
    return zone;
}

// The type in force before the first transition, from the rule as written:
// type 0 unless a transition uses it; then the nearest lower standard type
// below a first transition into summer time, else the first standard type,
// else type 0.
std::size_t plainFirstType(const PlainZone& zone) {
    bool typeZeroUsed = false;
    for (const Transition& t : zone.transitions) typeZeroUsed = typeZeroUsed || t.type == 0;
    if (!typeZeroUsed) return 0;
    const std::size_t first = zone.transitions.front().type;
    if (zone.types[first].isDst) {
        for (std::size_t type = first; type > 0; --type) {
            if (!zone.types[type - 1].isDst) return type - 1;
        }
    }
    for (std::size_t type = 0; type < zone.types.size(); ++type) {
        if (!zone.types[type].isDst) return type;
    }
    return 0;
}

// The offset by a straight scan for the latest transition at or before
// the moment; past the last one (or with none) the footer, if any.
long plainOffsetAt(const PlainZone& zone, std::int64_t moment) {
    const bool pastTable = zone.transitions.empty() || zone.transitions.back().time < moment;
    if (pastTable && zone.footer) return plainRuleOffset(*zone.footer, moment);
    std::size_t type = plainFirstType(zone);
    for (const Transition& t : zone.transitions) {
        if (t.time > moment) break;
        type = t.type;
    }
    return zone.types[type].offset;
}

// The offset is one of the zone's or its footer's, and the wall-clock text
// of the moment in it stays within its bounds (the two meet in every edge
// report).
void checkMoment(const Zone& zone, const PlainZone& plain, std::int64_t moment) {
    const std::int32_t offset = zone.offsetAt(moment);
    REQUIRE(offset == plainOffsetAt(plain, moment));
    // The span of the moment's offset holds it, and its ends have that
    // offset too.
    const OffsetSpan span = zone.offsetSpanAt(moment);
    REQUIRE(span.holds(moment) && span.offset == offset);
    REQUIRE(plainOffsetAt(plain, span.first) == offset && plainOffsetAt(plain, span.last) == offset);
    bool known = false;
    for (const LocalTimeType& type : zone.types()) known = known || type.offset == offset;
    if (zone.footer()) {
        known = known || offset == zone.footer()->standardOffset ||
                (zone.footer()->hasSummerTime && offset == zone.footer()->summerOffset);
    }
    REQUIRE(known);
    if (!zone.transitions().empty() && moment >= zone.transitions().back().time &&
        (!zone.footer() || moment == zone.transitions().back().time)) {
        REQUIRE(offset == zone.types()[zone.transitions().back().type].offset);
    }
    const linewatch::WallClockText text =
        linewatch::wallClockText({moment, 999999999}, offset);
    REQUIRE(text.size() >= 20 && text.size() <= 48);
}

// Moments and years taken from the end of the input, where the fuzzer can
// steer them.
std::vector<std::int64_t> inputMoments(std::span<const std::uint8_t> bytes) {
    std::vector<std::int64_t> moments;
    for (std::size_t at = 0; at + 8 <= bytes.size() && at < 64; at += 8) {
        std::int64_t moment = 0;
        std::memcpy(&moment, bytes.data() + bytes.size() - 8 - at, sizeof moment);
        moments.push_back(moment);
    }
    return moments;
}

// Years whose changes are checked: around today and the epoch, the ends of
// the 32-bit years, the years of the given moments, and each of them one
// year on.
std::vector<std::int32_t> yearsToCheck(std::span<const std::int64_t> moments) {
    std::vector<std::int32_t> years = {1970, 2026, 2040, 0, -1, std::numeric_limits<std::int32_t>::min(),
                                       std::numeric_limits<std::int32_t>::max() - 1};
    for (std::int64_t moment : moments) {
        const Wide year = yearOfDay(floorDiv(moment, 86400));
        if (year > std::numeric_limits<std::int32_t>::min() && year < std::numeric_limits<std::int32_t>::max()) {
            years.push_back(static_cast<std::int32_t>(year));
        }
    }
    const std::size_t count = years.size();
    for (std::size_t i = 0; i < count; ++i) years.push_back(years[i] + 1);
    return years;
}

// Input that is no TZif file, read as a footer rule alone.
void checkRuleText(std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::optional<PosixTzRule> rule = linewatch::parsePosixTzRule(text);
    const std::optional<PlainRule> plain = plainRule(text);
    REQUIRE(rule.has_value() == plain.has_value());
    if (!rule) return;
    std::vector<std::int64_t> moments = inputMoments(bytes);
    for (std::int64_t moment : {int64Min, int64Min + 1, std::int64_t{-1}, std::int64_t{0}, int64Max - 1, int64Max}) {
        moments.push_back(moment);
    }
    checkRule(*rule, *plain, moments, yearsToCheck(moments));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::optional<Zone> zone = linewatch::parseTzif(bytes);
    const std::optional<PlainZone> plain = plainRead(bytes);
    REQUIRE(zone.has_value() == plain.has_value());
    if (size < 4 || std::memcmp(data, "TZif", 4) != 0) checkRuleText(bytes);
    if (!zone) return 0;

    REQUIRE(std::ranges::equal(zone->types(), plain->types));
    REQUIRE(std::ranges::equal(zone->transitions(), plain->transitions));
    REQUIRE(zone->typeBeforeFirstTransition() == plainFirstType(*plain));
    REQUIRE(zone->footer().has_value() == plain->footer.has_value());
    if (zone->footer()) {
        std::vector<std::int64_t> moments = inputMoments(bytes);
        if (!zone->transitions().empty()) moments.push_back(zone->transitions().back().time);
        checkRule(*zone->footer(), *plain->footer, moments, yearsToCheck(moments));
    }

    const linewatch::TransitionTable transitions = zone->transitions();
    const linewatch::TypeTable types = zone->types();
    const std::int32_t before = types[zone->typeBeforeFirstTransition()].offset;
    for (std::int64_t moment : {int64Min, int64Min + 1, std::int64_t{-1}, std::int64_t{0},
                                int64Max - 1, int64Max}) {
        checkMoment(*zone, *plain, moment);
    }
    // Around each transition the answers follow from the list alone, so
    // they are checked directly instead of by scanning.
    for (std::size_t i = 0; i < transitions.size(); ++i) {
        const std::int64_t time = transitions[i].time;
        REQUIRE(zone->offsetAt(time) == types[transitions[i].type].offset);
        if (time != int64Min) {
            const std::int32_t previous = i == 0 ? before : types[transitions[i - 1].type].offset;
            REQUIRE(zone->offsetAt(time - 1) == previous);
        }
        if (time != int64Max) {
            const bool nextAtOnce = i + 1 < transitions.size() && transitions[i + 1].time == time + 1;
            const bool last = i + 1 == transitions.size();
            const std::size_t type = nextAtOnce ? transitions[i + 1].type : transitions[i].type;
            // After the last one the footer takes over, if there is one.
            const long expected =
                last && plain->footer ? plainRuleOffset(*plain->footer, time + 1) : types[type].offset;
            REQUIRE(zone->offsetAt(time + 1) == expected);
        }
    }
    // A few moments taken from the input itself, so that the fuzzer can
    // steer them between and beyond the transitions.
    for (std::int64_t moment : inputMoments(bytes)) checkMoment(*zone, *plain, moment);
    if (transitions.size() >= 2) {
        const std::int64_t a = transitions.front().time;
        const std::int64_t b = transitions.back().time;
        checkMoment(*zone, *plain, static_cast<std::int64_t>((static_cast<__int128>(a) + b) / 2));
    }
    return 0;
}
