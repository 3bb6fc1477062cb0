#include "posix_tz_rule.hpp"

#include "civil_date.hpp"
#include "constant_division.hpp"

namespace linewatch {

namespace {

constexpr std::int64_t secondsPerDay = 86400;

constexpr bool isLeapYear(std::int64_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Days before the first of each month in a common year.
constexpr std::int32_t daysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr std::int32_t daysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The change's local date as days after January 1 of a year whose January 1
// falls on the given weekday (0 is Sunday).
std::int64_t dayOfYear(const ChangeDate& date, bool leap, std::int64_t januaryFirstWeekday) {
    switch (date.form) {
        case ChangeDate::Form::julian:
            return date.day - 1 + (leap && date.day >= 60 ? 1 : 0);
        case ChangeDate::Form::zeroBased:
            return date.day;
        case ChangeDate::Form::monthWeekDay:
            break;
    }
    const std::int32_t month = date.month - 1;
    const std::int64_t first = daysBeforeMonth[month] + (leap && month >= 2 ? 1 : 0);
    const std::int64_t length = daysInMonth[month] + (leap && month == 1 ? 1 : 0);
    const std::int64_t firstWeekday = (januaryFirstWeekday + first) % 7;
    std::int64_t day = first + (date.day - firstWeekday + 7) % 7 + 7 * (date.week - 1);
    // Week 5 means the last such weekday, which may be in week 4.
    if (day >= first + length) day -= 7;
    return day;
}

// A year's two changes and its length, in seconds from its January 1,
// 00:00:00 UTC. These stay small, so nothing here can overflow for any
// year, while the instants themselves may not fit near the 64-bit ends.
struct RelativeChanges {
    std::int64_t start;
    std::int64_t end;
    std::int64_t yearLength;
};

RelativeChanges relativeChanges(const PosixTzRule& rule, std::int64_t year, std::int64_t januaryFirst) {
    const bool leap = isLeapYear(year);
    // 1970-01-01 was a Thursday.
    const std::int64_t weekday = floorMod(januaryFirst + 4, 7);
    return {
        dayOfYear(rule.start.date, leap, weekday) * secondsPerDay + rule.start.time - rule.standardOffset,
        dayOfYear(rule.end.date, leap, weekday) * secondsPerDay + rule.end.time - rule.summerOffset,
        (leap ? 366 : 365) * secondsPerDay,
    };
}

}  // namespace

std::int32_t PosixTzRule::offsetAt(std::int64_t seconds) const {
    RuleYear year;
    return offsetAt(seconds, year);
}

std::int32_t PosixTzRule::offsetAt(std::int64_t seconds, RuleYear& year) const {
    if (!hasSummerTime) return standardOffset;
    const DaysAndSecond split = splitDays(seconds);
    const std::int64_t days = split.days;
    if (days < year.firstDay || days >= year.endDay || !(year.rule == *this)) {
        const std::int64_t number = civilFromDays(days).year;
        const std::int64_t januaryFirst = daysFromCivil({number, 1, 1});
        const RelativeChanges changes = relativeChanges(*this, number, januaryFirst);
        year = {*this,
                januaryFirst,
                januaryFirst + changes.yearLength / secondsPerDay,
                changes.start,
                changes.end,
                changes.start <= changes.end && changes.end - changes.start >= changes.yearLength};
    }
    const std::int64_t moment = (days - year.firstDay) * secondsPerDay + split.second;
    bool summer = false;
    if (year.start <= year.end) {
        // A start and end at one instant leave no summer time at all.
        summer = year.allYear || (year.start <= moment && moment < year.end);
    } else {
        summer = moment < year.end || year.start <= moment;
    }
    return summer ? summerOffset : standardOffset;
}

OffsetSpan PosixTzRule::offsetSpanAt(std::int64_t seconds) const {
    if (!hasSummerTime) return {INT64_MIN, INT64_MAX, standardOffset};
    RuleYear year;
    const std::int32_t offset = offsetAt(seconds, year);
    const DaysAndSecond split = splitDays(seconds);
    const std::int64_t moment = (split.days - year.firstDay) * secondsPerDay + split.second;
    // Within a year the offset changes only at the year's two changes.
    std::int64_t low = 0;
    std::int64_t high = (year.endDay - year.firstDay) * secondsPerDay;
    if (!year.allYear) {
        for (const std::int64_t change : {year.start, year.end}) {
            if (change <= moment && change > low) low = change;
            if (change > moment && change < high) high = change;
        }
    }
    // The year's ends may lie past the 64-bit range, where a span stops.
    std::int64_t first = 0;
    std::int64_t last = 0;
    if (__builtin_sub_overflow(seconds, moment - low, &first)) first = INT64_MIN;
    if (__builtin_add_overflow(seconds, high - 1 - moment, &last)) last = INT64_MAX;
    return {first, last, offset};
}

YearChanges PosixTzRule::changesIn(std::int32_t year) const {
    // Any 32-bit year's instants fit 64 bits by far.
    const std::int64_t januaryFirst = daysFromCivil({year, 1, 1});
    const RelativeChanges changes = relativeChanges(*this, year, januaryFirst);
    return {januaryFirst * secondsPerDay + changes.start, januaryFirst * secondsPerDay + changes.end};
}

namespace {

// Reads a rule text from left to right; every step reports whether the
// text had what it asked for, and nothing reads past the end.
class RuleReader {
public:
    explicit RuleReader(std::string_view text) : text_(text) {}

    bool atEnd() const { return at_ == text_.size(); }
    char next() const { return atEnd() ? '\0' : text_[at_]; }

    bool take(char c) {
        if (next() != c) return false;
        ++at_;
        return true;
    }

    // 3 or more letters, or 3 or more letters, digits, "+" and "-" in "<>".
    bool name() {
        const std::size_t begin = at_;
        if (take('<')) {
            while (isLetter(next()) || isDigit(next()) || next() == '+' || next() == '-') ++at_;
            const std::size_t length = at_ - begin - 1;
            return take('>') && length >= 3;
        }
        while (isLetter(next())) ++at_;
        return at_ - begin >= 3;
    }

    // 1 to maxDigits decimal digits, at most maxValue.
    bool number(int maxDigits, std::int32_t maxValue, std::int32_t& value) {
        value = 0;
        int digits = 0;
        while (isDigit(next()) && digits < maxDigits) {
            value = value * 10 + (text_[at_] - '0');
            ++at_;
            ++digits;
        }
        return digits > 0 && !isDigit(next()) && value <= maxValue;
    }

    // [+-]h[:mm[:ss]] in seconds, with the hours at most maxHours.
    bool signedClock(int maxHourDigits, std::int32_t maxHours, std::int32_t& seconds) {
        const bool negative = take('-');
        if (!negative) take('+');
        std::int32_t hours = 0, minutes = 0, secs = 0;
        if (!number(maxHourDigits, maxHours, hours)) return false;
        if (take(':')) {
            if (!number(2, 59, minutes)) return false;
            if (take(':') && !number(2, 59, secs)) return false;
        }
        seconds = hours * 3600 + minutes * 60 + secs;
        if (negative) seconds = -seconds;
        return true;
    }

    // An offset as POSIX writes it (west of UTC), as seconds east of UTC.
    bool offset(std::int32_t& east) {
        std::int32_t west = 0;
        if (!signedClock(2, 24, west)) return false;
        east = -west;
        return true;
    }

    // ",date[/time]"
    bool change(Change& result) {
        if (!take(',')) return false;
        ChangeDate& date = result.date;
        std::int32_t value = 0;
        if (take('J')) {
            if (!number(3, 365, value) || value < 1) return false;
            date = {ChangeDate::Form::julian, static_cast<std::uint16_t>(value), 1, 1};
        } else if (take('M')) {
            std::int32_t month = 0, week = 0, weekday = 0;
            if (!number(2, 12, month) || month < 1 || !take('.') || !number(1, 5, week) || week < 1 ||
                !take('.') || !number(1, 6, weekday)) {
                return false;
            }
            date = {ChangeDate::Form::monthWeekDay, static_cast<std::uint16_t>(weekday),
                    static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(week)};
        } else {
            if (!number(3, 365, value)) return false;
            date = {ChangeDate::Form::zeroBased, static_cast<std::uint16_t>(value), 1, 1};
        }
        result.time = 7200;
        return !take('/') || signedClock(3, 167, result.time);
    }

private:
    static bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

std::optional<PosixTzRule> parsePosixTzRule(std::string_view text) {
    if (text.size() > maxPosixTzRuleLength) return std::nullopt;
    RuleReader reader(text);
    PosixTzRule rule;
    if (!reader.name() || !reader.offset(rule.standardOffset)) return std::nullopt;
    if (reader.atEnd()) return rule;

    if (!reader.name()) return std::nullopt;
    rule.hasSummerTime = true;
    rule.summerOffset = rule.standardOffset + 3600;
    if (reader.next() != ',' && !reader.offset(rule.summerOffset)) return std::nullopt;
    if (!reader.change(rule.start) || !reader.change(rule.end) || !reader.atEnd()) return std::nullopt;
    return rule;
}

}  // namespace linewatch
