// The fuzzers' own calendar, with which they read back the dates that the
// program writes and work out the days its zone rules name. Years are
// counted one by one within 400-year cycles and months one by one within a
// year, in 128 bits, on purpose unlike the era formulas of
// src/base/civil_date.hpp, so that the two cannot share a mistake. Both fuzzers
// use this one copy.
#pragma once

#include <array>
#include <cstddef>

namespace plain_calendar {

using Wide = __int128;

inline bool isLeap(Wide year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

inline int monthLength(Wide year, int month) {
    constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : lengths[month - 1];
}

inline Wide floorDiv(Wide value, Wide divisor) {
    const Wide quotient = value / divisor;
    return value % divisor < 0 ? quotient - 1 : quotient;
}

inline Wide floorMod(Wide value, Wide divisor) {
    return value - floorDiv(value, divisor) * divisor;
}

// Days from the start of a 400-year cycle (a year divisible by 400) to the
// start of each of its years; the last entry is the whole cycle.
struct CycleTable {
    std::array<Wide, 401> daysBefore{};
    CycleTable() {
        for (std::size_t year = 0; year < 400; ++year) {
            daysBefore[year + 1] = daysBefore[year] + (isLeap(static_cast<Wide>(year)) ? 366 : 365);
        }
    }
};
inline const CycleTable cycleTable;

// Days from 0000-01-01 to January 1 of a year.
inline Wide daysFromYearZero(Wide year) {
    const Wide cycles = floorDiv(year, 400);
    return cycles * cycleTable.daysBefore[400] + cycleTable.daysBefore[static_cast<std::size_t>(year - cycles * 400)];
}

// Days from 0000-01-01 to a date.
inline Wide daysFromYearZero(Wide year, int month, int day) {
    Wide days = daysFromYearZero(year);
    for (int m = 1; m < month; ++m) days += monthLength(year, m);
    return days + day - 1;
}

// Days from 1970-01-01 to January 1 of a year.
inline Wide daysToYear(Wide year) {
    return daysFromYearZero(year) - daysFromYearZero(1970);
}

// The year a day (counted from 1970-01-01) falls in: its cycle, then the
// years of the cycle one by one.
inline Wide yearOfDay(Wide day) {
    const Wide fromYearZero = day + daysFromYearZero(1970);
    const Wide cycles = floorDiv(fromYearZero, cycleTable.daysBefore[400]);
    const Wide inCycle = fromYearZero - cycles * cycleTable.daysBefore[400];
    std::size_t year = 0;
    while (cycleTable.daysBefore[year + 1] <= inCycle) ++year;
    return cycles * 400 + static_cast<Wide>(year);
}

}  // namespace plain_calendar
