// Renders the wall-clock text and the span text of values taken from the
// input and reads both texts back with parsers written here, which must
// recover exactly the values that went in. The dates are read back with
// the fuzzers' own calendar (plain_calendar.hpp).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "plain_calendar.hpp"
#include "require.hpp"
#include "span_text.hpp"
#include "wall_clock_text.hpp"

namespace {

using plain_calendar::daysFromYearZero;
using plain_calendar::floorDiv;
using plain_calendar::monthLength;
using plain_calendar::Wide;
using UWide = unsigned __int128;

constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

// Reads the text from left to right; every read checks that the bytes are
// there and are what they must be.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool done() const { return text_.empty(); }
    std::string_view rest() const { return text_; }
    bool take(char c) {
        if (text_.empty() || text_.front() != c) return false;
        text_.remove_prefix(1);
        return true;
    }
    bool take(std::string_view word) {
        if (text_.substr(0, word.size()) != word) return false;
        text_.remove_prefix(word.size());
        return true;
    }
    // A run of at least one decimal digit; its length goes to `digits`.
    std::optional<UWide> number(std::size_t& digits) {
        UWide value = 0;
        digits = 0;
        while (!text_.empty() && text_.front() >= '0' && text_.front() <= '9') {
            REQUIRE(digits < 30);  // no field is anywhere near this long
            value = value * 10 + static_cast<unsigned>(text_.front() - '0');
            text_.remove_prefix(1);
            ++digits;
        }
        if (digits == 0) return std::nullopt;
        return value;
    }
    // Exactly `count` digits.
    std::optional<int> fixed(std::size_t count) {
        std::size_t digits = 0;
        std::string_view before = text_;
        const std::optional<UWide> value = number(digits);
        if (!value || digits < count) return std::nullopt;
        // Give back digits beyond the field; they belong to what follows.
        text_ = before.substr(count);
        UWide result = 0;
        for (std::size_t i = 0; i < count; ++i) result = result * 10 + static_cast<unsigned>(before[i] - '0');
        return static_cast<int>(result);
    }

private:
    std::string_view text_;
};

// A decimal field of at least minDigits digits that carries no more zeros
// in front than that padding needs.
std::optional<UWide> padded(Cursor& cursor, std::size_t minDigits) {
    std::size_t digits = 0;
    const std::string_view start = cursor.rest();
    const std::optional<UWide> value = cursor.number(digits);
    if (!value || digits < minDigits) return std::nullopt;
    if (digits > minDigits && start.front() == '0') return std::nullopt;
    return value;
}

// Nine-place fraction after an optional point: 1 to `places` digits, the
// last not zero. Returns the value scaled to `places` places.
std::optional<UWide> fraction(Cursor& cursor, std::size_t places) {
    if (!cursor.take('.')) return UWide{0};
    const std::string_view start = cursor.rest();
    std::size_t digits = 0;
    std::optional<UWide> value = cursor.number(digits);
    if (!value || digits > places || start[digits - 1] == '0') return std::nullopt;
    for (; digits < places; ++digits) *value *= 10;
    return value;
}

void checkWallClockText(std::int64_t seconds, std::int32_t nanoseconds, std::int32_t offset) {
    const linewatch::WallClockText rendered = linewatch::wallClockText({seconds, nanoseconds}, offset);
    const std::string_view text = rendered.view();
    REQUIRE(text.size() <= 48);
    for (char c : text) REQUIRE(c > ' ' && c < 0x7F);
    Cursor cursor(text);

    const bool negativeYear = cursor.take('-');
    const std::optional<UWide> yearDigits = padded(cursor, 4);
    REQUIRE(yearDigits.has_value());
    REQUIRE(!negativeYear || *yearDigits != 0);  // no "-0000"
    const Wide year = negativeYear ? -static_cast<Wide>(*yearDigits) : static_cast<Wide>(*yearDigits);
    REQUIRE(cursor.take('-'));
    const std::optional<int> month = cursor.fixed(2);
    REQUIRE(month && *month >= 1 && *month <= 12);
    REQUIRE(cursor.take('-'));
    const std::optional<int> day = cursor.fixed(2);
    REQUIRE(day && *day >= 1 && *day <= monthLength(year, *month));
    REQUIRE(cursor.take('T'));
    const std::optional<int> hour = cursor.fixed(2);
    REQUIRE(hour && *hour <= 23);
    REQUIRE(cursor.take(':'));
    const std::optional<int> minute = cursor.fixed(2);
    REQUIRE(minute && *minute <= 59);
    REQUIRE(cursor.take(':'));
    const std::optional<int> second = cursor.fixed(2);
    REQUIRE(second && *second <= 59);
    const std::optional<UWide> fractionDigits = fraction(cursor, 9);
    REQUIRE(fractionDigits.has_value());

    Wide printedOffsetMinutes = 0;
    if (!cursor.take('Z')) {
        const bool west = cursor.take('-');
        REQUIRE(west || cursor.take('+'));
        const std::optional<UWide> hours = padded(cursor, 2);
        REQUIRE(hours.has_value());
        REQUIRE(cursor.take(':'));
        const std::optional<int> minutes = cursor.fixed(2);
        REQUIRE(minutes && *minutes <= 59);
        printedOffsetMinutes = static_cast<Wide>(*hours) * 60 + *minutes;
        REQUIRE(!west || printedOffsetMinutes != 0);  // "-00:00" means an unknown offset
        if (west) printedOffsetMinutes = -printedOffsetMinutes;
        REQUIRE(offset != 0);
    } else {
        REQUIRE(offset == 0);
    }
    REQUIRE(cursor.done());

    // The moment the reading names, with nanoseconds beyond one second
    // carried into it.
    constexpr Wide billion = 1000000000;
    const Wide moment = seconds + floorDiv(nanoseconds, billion);
    const Wide nanosWithin = nanoseconds - floorDiv(nanoseconds, billion) * billion;
    REQUIRE(static_cast<Wide>(*fractionDigits) == nanosWithin);

    // The printed offset is the real one cut toward zero to whole minutes;
    // the local time itself moved by the whole offset, seconds included.
    REQUIRE(printedOffsetMinutes == offset / 60);
    const Wide local = (daysFromYearZero(year, *month, *day) - daysFromYearZero(1970)) * 86400 +
                       *hour * 3600 + *minute * 60 + *second;
    REQUIRE(local - printedOffsetMinutes * 60 == moment + offset % 60);

    // Offsets of 100 hours and more have a longer suffix than real zones.
    if (year >= 0 && year <= 9999 && offset / 3600 > -100 && offset / 3600 < 100) {
        REQUIRE(text.size() >= 20 && text.size() <= 35);
    }
}

void checkSpanText(std::int64_t count) {
    const linewatch::SpanText rendered = linewatch::spanText(count);
    const std::string_view text = rendered.view();
    REQUIRE(text.size() <= 25);
    Cursor cursor(text);
    if (count == 0) {
        REQUIRE(text == "0s");
        return;
    }
    const bool negative = cursor.take('-');
    REQUIRE(negative == (count < 0));
    const UWide magnitude = count < 0 ? static_cast<UWide>(-static_cast<Wide>(count))
                                      : static_cast<UWide>(count);

    // Which unit the text ends in decides the reading of what comes before.
    UWide read = 0;
    const std::string_view rest = cursor.rest();
    const auto endsWith = [&](std::string_view unit) {
        return rest.size() > unit.size() && rest.substr(rest.size() - unit.size()) == unit;
    };
    if (endsWith("ns")) {
        const std::optional<UWide> n = padded(cursor, 1);
        REQUIRE(n && *n >= 1 && *n <= 999);
        REQUIRE(cursor.take("ns"));
        read = *n;
    } else if (endsWith("\xC2\xB5s") || endsWith("ms")) {
        const bool micro = endsWith("\xC2\xB5s");
        const std::optional<UWide> whole = padded(cursor, 1);
        REQUIRE(whole && *whole >= 1 && *whole <= 999);
        const std::size_t places = micro ? 3 : 6;
        const std::optional<UWide> part = fraction(cursor, places);
        REQUIRE(part.has_value());
        REQUIRE(cursor.take(micro ? std::string_view("\xC2\xB5s") : std::string_view("ms")));
        read = *whole * (micro ? 1000 : 1000000) + *part;
    } else {
        // [<h>h][<m>m]<s>[.<fraction>]s: a field below the largest one
        // present is always written, only hours may exceed 59, and the
        // largest field is never 0.
        UWide fields[3] = {};
        std::string_view units;  // the units read before the seconds
        for (;;) {
            const std::optional<UWide> value = padded(cursor, 1);
            REQUIRE(value.has_value() && units.size() < 3);
            fields[units.size()] = *value;
            if (cursor.take('h')) {
                units = units.empty() ? "h" : "?";
            } else if (cursor.take('m')) {
                units = units.empty() ? "m" : units == "h" ? "hm" : "?";
            } else {
                break;
            }
        }
        REQUIRE(units == "" || units == "m" || units == "hm");
        const std::optional<UWide> part = fraction(cursor, 9);
        REQUIRE(part.has_value());
        REQUIRE(cursor.take('s'));
        UWide total = 0;
        for (std::size_t i = 0; i <= units.size(); ++i) {
            if (units != "hm" || i > 0) REQUIRE(fields[i] <= 59);
            total = total * 60 + fields[i];
        }
        REQUIRE(fields[0] >= 1 || units.empty());
        REQUIRE(total >= 1);
        read = total * 1000000000 + *part;
    }
    REQUIRE(cursor.done());
    REQUIRE(read == magnitude);
}

template <typename T>
T take(const std::uint8_t*& data, std::size_t& size) {
    T value{};
    const std::size_t n = size < sizeof value ? size : sizeof value;
    if (n == 0) return value;  // data may be null for an empty input
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

}  // namespace

// Input: seconds (8 bytes), nanoseconds (4), offset (4), span (8), then one
// byte each that shifts the seconds and the span right (to reach ordinary
// years and short spans as easily as the extremes) and a flag byte whose
// low bit keeps the nanoseconds as given instead of folding them into one
// second. Missing bytes count as zero.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto seconds = take<std::int64_t>(data, size);
    auto nanoseconds = take<std::int32_t>(data, size);
    const auto offset = take<std::int32_t>(data, size);
    auto span = take<std::int64_t>(data, size);
    const auto secondsShift = take<std::uint8_t>(data, size);
    const auto spanShift = take<std::uint8_t>(data, size);
    const auto flags = take<std::uint8_t>(data, size);

    seconds >>= secondsShift % 64;
    span >>= spanShift % 64;
    if ((flags & 1) == 0) {
        nanoseconds = static_cast<std::int32_t>(static_cast<std::uint32_t>(nanoseconds) % 1000000000u);
    }
    checkWallClockText(seconds, nanoseconds, offset);
    checkSpanText(span);
    checkSpanText(int64Min);
    return 0;
}
