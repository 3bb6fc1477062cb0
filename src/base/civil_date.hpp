// Days since 1970-01-01 and dates of the proleptic Gregorian calendar, after
// Howard Hinnant's "chrono-Compatible Low-Level Date Algorithms": the
// calendar is counted in 400-year eras of 146097 days that begin on March 1,
// so the leap day falls at the end of each year and needs no case of its own.
#pragma once

#include <cstdint>

#include "constant_division.hpp"

namespace linewatch {

// Floor division and its remainder: times before 1970 must round toward the
// past, where C++'s "/" would round toward zero. The remainder lies in
// [0, divisor) for a positive divisor. Neither can overflow.
constexpr std::int64_t floorDiv(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    return (value % divisor < 0) ? quotient - 1 : quotient;
}
constexpr std::int64_t floorMod(std::int64_t value, std::int64_t divisor) {
    const std::int64_t remainder = value % divisor;
    return remainder < 0 ? remainder + divisor : remainder;
}

struct CivilDate {
    std::int64_t year = 1970;  // astronomical numbering: 0 is 1 BC, -1 is 2 BC
    std::int32_t month = 1;    // 1..12
    std::int32_t day = 1;      // 1..31

    friend constexpr bool operator==(const CivilDate&, const CivilDate&) = default;
};

constexpr std::int64_t daysPerEra = 146097;  // 400 Gregorian years
// Days from 0000-03-01, the start of an era, to 1970-01-01.
constexpr std::int64_t daysFromEraStartTo1970 = 719468;

// The date that lies the given number of days after 1970-01-01. Exact for
// every 64-bit day count.
constexpr CivilDate civilFromDays(std::int64_t days) {
    // From year 0 to about year 5.8 million the day count since the first
    // era's start fits 31 bits, and the same steps run in 32-bit arithmetic,
    // where every division by a constant is a multiply (32-bit ARM has no
    // 64-bit divide, and no divide at all before ARMv7VE; divideBy, so that
    // code built for size does not call the library's division either).
    if (days >= -daysFromEraStartTo1970 && days < std::int64_t{INT32_MAX} - daysFromEraStartTo1970) {
        const std::uint32_t sinceEraStart = static_cast<std::uint32_t>(days + daysFromEraStartTo1970);
        const std::uint32_t era = divideBy<146097>(sinceEraStart);
        const std::uint32_t dayOfEra = sinceEraStart - era * 146097u;
        const std::uint32_t yearOfEra =
            divideBy<365>(dayOfEra - divideBy<1460>(dayOfEra) + divideBy<36524>(dayOfEra) - divideBy<146096>(dayOfEra));
        const std::uint32_t dayOfYear = dayOfEra - (365u * yearOfEra + yearOfEra / 4u - divideBy<100>(yearOfEra));
        const std::uint32_t shiftedMonth = divideBy<153>(5u * dayOfYear + 2u);
        const std::uint32_t day = dayOfYear - divideBy<5>(153u * shiftedMonth + 2u) + 1u;
        const std::uint32_t month = shiftedMonth < 10u ? shiftedMonth + 3u : shiftedMonth - 9u;
        const std::uint32_t year = yearOfEra + era * 400u + (month <= 2u ? 1u : 0u);
        return {year, static_cast<std::int32_t>(month), static_cast<std::int32_t>(day)};
    }
    // Shifted to eras that start on March 1 only after the era is split
    // off, so the shift cannot overflow.
    const std::int64_t shifted = floorMod(days, daysPerEra) + daysFromEraStartTo1970;
    const std::int64_t era = floorDiv(days, daysPerEra) + shifted / daysPerEra;
    const std::int64_t dayOfEra = shifted % daysPerEra;  // [0, 146096]
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;  // [0, 399]
    const std::int64_t dayOfYear =
        dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);  // [0, 365], from March 1
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;       // [0, 11], 0 is March
    const std::int64_t day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const std::int64_t month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return {year, static_cast<std::int32_t>(month), static_cast<std::int32_t>(day)};
}

// The inverse of civilFromDays, for dates whose day count fits in 64 bits
// (any year within about +-2.5e16). The date must be a valid one.
constexpr std::int64_t daysFromCivil(CivilDate date) {
    const std::int64_t year = date.year - (date.month <= 2 ? 1 : 0);
    const std::int64_t era = floorDiv(year, 400);
    const std::int64_t yearOfEra = year - era * 400;                        // [0, 399]
    const std::int64_t shiftedMonth = date.month > 2 ? date.month - 3 : date.month + 9;  // [0, 11]
    const std::int64_t dayOfYear = (153 * shiftedMonth + 2) / 5 + date.day - 1;       // [0, 365]
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * daysPerEra + dayOfEra - daysFromEraStartTo1970;
}

static_assert(civilFromDays(0) == CivilDate{1970, 1, 1});
static_assert(civilFromDays(-1) == CivilDate{1969, 12, 31});
static_assert(civilFromDays(11016) == CivilDate{2000, 2, 29});
static_assert(civilFromDays(-daysFromEraStartTo1970) == CivilDate{0, 3, 1});
static_assert(daysFromCivil({0, 3, 1}) == -daysFromEraStartTo1970);

}  // namespace linewatch
