#include "civil_date.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace linewatch {
namespace {

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

static_assert(floorDiv(-1, 86400) == -1 && floorMod(-1, 86400) == 86399);
static_assert(floorDiv(int64Min, 86400) == -106751991167301 && floorMod(int64Min, 86400) == 30592);
static_assert(floorDiv(int64Max, 86400) == 106751991167300 && floorMod(int64Max, 86400) == 55807);

struct DateCase {
    std::int64_t days;
    CivilDate date;
};

constexpr DateCase dateCases[] = {
    {0, {1970, 1, 1}},
    {-1, {1969, 12, 31}},
    {10957, {2000, 1, 1}},
    {11016, {2000, 2, 29}},
    {-25508, {1900, 3, 1}},  // 1900 is no leap year
    {-719162, {1, 1, 1}},
    {-719163, {0, 12, 31}},
    {-719468, {0, 3, 1}},
    {-719469, {0, 2, 29}},  // year 0 is a leap year
    {-719528, {0, 1, 1}},
    {-719529, {-1, 12, 31}},
    {-354485, {999, 6, 15}},
    {2932896, {9999, 12, 31}},
    {3789391, {12345, 1, 1}},
    // The days of the first and last 64-bit second count.
    {-106751991167301, {-292277022657, 1, 27}},
    {106751991167300, {292277026596, 12, 4}},
};

TEST(CivilDate, MatchesTable) {
    for (const DateCase& c : dateCases) {
        EXPECT_EQ(civilFromDays(c.days), c.date) << "days " << c.days;
        EXPECT_EQ(daysFromCivil(c.date), c.days) << "days " << c.days;
    }
}

bool isLeapYear(std::int64_t year) {
    return floorMod(year, 4) == 0 && (floorMod(year, 100) != 0 || floorMod(year, 400) == 0);
}

std::int32_t daysInMonth(std::int64_t year, std::int32_t month) {
    constexpr std::int32_t lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : lengths[month - 1];
}

CivilDate nextDay(CivilDate date) {
    if (date.day < daysInMonth(date.year, date.month)) return {date.year, date.month, date.day + 1};
    if (date.month < 12) return {date.year, date.month + 1, 1};
    return {date.year + 1, 1, 1};
}

// Each day follows the one before by the calendar's own rules, so an error
// that civilFromDays and daysFromCivil share still shows up.
void expectConsecutiveDays(std::int64_t from, std::int64_t count) {
    CivilDate expected = civilFromDays(from);
    for (std::int64_t days = from; days < from + count; ++days) {
        const CivilDate date = civilFromDays(days);
        ASSERT_EQ(date, expected) << "days " << days;
        ASSERT_EQ(daysFromCivil(date), days);
        expected = nextDay(date);
    }
}

TEST(CivilDate, DaysFollowEachOtherOverEightHundredYearsAroundYearZero) {
    expectConsecutiveDays(-719528 - 2 * 146097, 4 * 146097);
}

TEST(CivilDate, DaysFollowEachOtherAroundTheEpochAndToday) {
    expectConsecutiveDays(-146097, 2 * 146097);
}

// Where the date stops being worked out in 32-bit arithmetic (days from
// 0000-03-01 up to 2^31), over a whole era on either side.
TEST(CivilDate, DaysFollowEachOtherWhereTheArithmeticWidens) {
    expectConsecutiveDays(std::int64_t{INT32_MAX} - 719468 - 146097, 2 * 146097);
}

TEST(CivilDate, DaysFollowEachOtherAtTheEndsOfTheSecondRange) {
    expectConsecutiveDays(floorDiv(int64Min, 86400), 1000);
    expectConsecutiveDays(floorDiv(int64Max, 86400) - 1000, 1001);
}

TEST(CivilDate, EveryDayCountIsDefined) {
    // The ends of the 64-bit day range: no overflow, and still a valid date.
    for (std::int64_t days : {int64Min, int64Min + 1, int64Max - 1, int64Max}) {
        const CivilDate date = civilFromDays(days);
        EXPECT_GE(date.month, 1);
        EXPECT_LE(date.month, 12);
        EXPECT_GE(date.day, 1);
        EXPECT_LE(date.day, daysInMonth(date.year, date.month));
    }
    EXPECT_EQ(nextDay(civilFromDays(int64Max - 1)), civilFromDays(int64Max));
    EXPECT_EQ(nextDay(civilFromDays(int64Min)), civilFromDays(int64Min + 1));
}

}  // namespace
}  // namespace linewatch
