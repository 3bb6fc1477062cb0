#include "posix_tz_rule.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "civil_date.hpp"

namespace linewatch {
namespace {

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

constexpr std::int64_t utc(std::int64_t year, std::int32_t month, std::int32_t day, std::int64_t hour,
                           std::int64_t minute = 0, std::int64_t second = 0) {
    return daysFromCivil({year, month, day}) * 86400 + hour * 3600 + minute * 60 + second;
}

// A moment and the offsets in force one second before it and at it; where
// the two differ, the moment is one of the year's two changes.
struct ChangeCase {
    std::string_view rule;
    std::int64_t moment;
    std::int32_t before;
    std::int32_t at;
};

constexpr std::string_view central = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr std::string_view sydney = "AEST-10AEDT,M10.1.0,M4.1.0/3";
constexpr std::string_view allYear = "EST5EDT,0/0,J365/25";
constexpr std::string_view julian = "XST3XDT,J60,J300";
constexpr std::string_view zeroBased = "XST3XDT,59,299";

constexpr ChangeCase changeCases[] = {
    // Last Sunday of March at 02:00 standard time, of October at 03:00
    // summer time.
    {central, utc(2040, 3, 25, 1), 3600, 7200},
    {central, utc(2040, 10, 28, 1), 7200, 3600},
    // The southern hemisphere: summer time ends in April and starts in
    // October, and holds across the new year.
    {sydney, utc(2040, 3, 31, 16), 39600, 36000},
    {sydney, utc(2040, 10, 6, 16), 36000, 39600},
    {sydney, utc(2040, 1, 1, 0), 39600, 39600},
    // Summer time all year: no standard time at the turn of the year, nor
    // where the start would be.
    {allYear, utc(2040, 1, 1, 0), -14400, -14400},
    {allYear, utc(2040, 1, 1, 5), -14400, -14400},
    {allYear, utc(2041, 1, 1, 5), -14400, -14400},
    {allYear, utc(2040, 7, 1, 0), -14400, -14400},
    // A quoted name and an offset with minutes, without summer time.
    {"<+0545>-5:45", utc(2040, 7, 1, 0), 20700, 20700},
    {"<-00>0", utc(2040, 7, 1, 0), 0, 0},
    // "Jn" never counts February 29: J60 is March 1, J300 October 27.
    {julian, utc(2040, 3, 1, 5), -10800, -7200},
    {julian, utc(2041, 3, 1, 5), -10800, -7200},
    {julian, utc(2040, 10, 27, 4), -7200, -10800},
    // "n" counts it: day 59 is February 29 in a leap year.
    {zeroBased, utc(2040, 2, 29, 5), -10800, -7200},
    {zeroBased, utc(2041, 3, 1, 5), -10800, -7200},
    {zeroBased, utc(2040, 10, 26, 4), -7200, -10800},
    // Change times with minutes and seconds.
    {"XST3XDT,M3.2.0/2:30:15,M11.1.0/1:00:01", utc(2040, 3, 11, 5, 30, 15), -10800, -7200},
    {"XST3XDT,M3.2.0/2:30:15,M11.1.0/1:00:01", utc(2040, 11, 4, 3, 0, 1), -7200, -10800},
    // A negative change time: an hour before the Sunday begins.
    {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", utc(2040, 3, 25, 1), -7200, -3600},
    {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", utc(2040, 10, 28, 1), -3600, -7200},
    // Change times past a day: Thursday + 50 h is Saturday 02:00.
    {"EET-2EEST,M3.4.4/50,M10.4.4/50", utc(2040, 3, 24, 0), 7200, 10800},
    {"EET-2EEST,M3.4.4/50,M10.4.4/50", utc(2040, 10, 26, 23), 10800, 7200},
    // The extremes, 167 hours either way.
    {"XST0XDT,M3.1.0/167,M10.1.0/-167", utc(2040, 3, 10, 23), 0, 3600},
    {"XST0XDT,M3.1.0/167,M10.1.0/-167", utc(2040, 9, 30, 0), 3600, 0},
    // Summer time behind standard time (Ireland's winter "GMT").
    {"IST-1GMT0,M10.5.0,M3.5.0/1", utc(2040, 3, 25, 1), 0, 3600},
    {"IST-1GMT0,M10.5.0,M3.5.0/1", utc(2040, 10, 28, 1), 3600, 0},
    // Week 5 is the last such weekday: the fourth Sunday of February
    // 2040, the fifth of April 2040.
    {"XST3XDT,M2.5.0,M4.5.0", utc(2040, 2, 26, 5), -10800, -7200},
    {"XST3XDT,M2.5.0,M4.5.0", utc(2040, 4, 29, 4), -7200, -10800},
    // February 29 can be the fifth: Wednesday, 2040-02-29.
    {"XST3XDT,M2.5.3,M10.5.0", utc(2040, 2, 29, 5), -10800, -7200},
    // Half an hour of summer time, and two hours.
    {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", utc(2040, 3, 31, 15), 39600, 37800},
    {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", utc(2040, 10, 6, 15, 30), 37800, 39600},
    {"<+00>0<+02>-2,M3.5.0/1,M10.5.0/3", utc(2040, 3, 25, 1), 0, 7200},
    {"<+00>0<+02>-2,M3.5.0/1,M10.5.0/3", utc(2040, 10, 28, 1), 7200, 0},
    // Start and end at one instant (02:00 standard is 03:00 summer time):
    // no summer time.
    {"XST3XDT,M3.2.0/2,M3.2.0/3", utc(2040, 3, 11, 5), -10800, -10800},
    {"XST3XDT,M3.2.0/2,M3.2.0/3", utc(2040, 7, 1, 0), -10800, -10800},
};

TEST(PosixTzRule, OffsetsAroundEachChange) {
    for (const ChangeCase& c : changeCases) {
        SCOPED_TRACE(std::string(c.rule) + " at " + std::to_string(c.moment));
        const std::optional<PosixTzRule> rule = parsePosixTzRule(c.rule);
        ASSERT_TRUE(rule);
        EXPECT_EQ(rule->offsetAt(c.moment - 1), c.before);
        EXPECT_EQ(rule->offsetAt(c.moment), c.at);
        if (c.before != c.at) {
            // The same instant, as the year's changes give it.
            const auto year = static_cast<std::int32_t>(civilFromDays(c.moment / 86400).year);
            const YearChanges changes = rule->changesIn(year);
            EXPECT_TRUE(changes.start == c.moment || changes.end == c.moment)
                << "start " << changes.start << ", end " << changes.end;
        }
    }
}

TEST(PosixTzRule, ReadsTheFieldsOfTheRule) {
    const std::optional<PosixTzRule> rule = parsePosixTzRule(sydney);
    ASSERT_TRUE(rule);
    EXPECT_EQ(*rule, (PosixTzRule{36000, true, 39600,
                                  {{ChangeDate::Form::monthWeekDay, 0, 10, 1}, 7200},
                                  {{ChangeDate::Form::monthWeekDay, 0, 4, 1}, 10800}}));
    const std::optional<PosixTzRule> fixed = parsePosixTzRule("<-0930>9:30");
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->standardOffset, -34200);
    EXPECT_FALSE(fixed->hasSummerTime);
    const std::optional<PosixTzRule> explicitSummer = parsePosixTzRule("XST+3:30XDT-1:15:30,J1/-0:00:01,J365");
    ASSERT_TRUE(explicitSummer);
    EXPECT_EQ(explicitSummer->standardOffset, -12600);
    EXPECT_EQ(explicitSummer->summerOffset, 4530);
    EXPECT_EQ(explicitSummer->start, (Change{{ChangeDate::Form::julian, 1, 1, 1}, -1}));
}

TEST(PosixTzRule, DefinedAtBothEndsOfTheRange) {
    const std::optional<PosixTzRule> south = parsePosixTzRule(sydney);
    const std::optional<PosixTzRule> north = parsePosixTzRule(central);
    ASSERT_TRUE(south && north);
    // int64Min falls on January 27, int64Max on December 4.
    EXPECT_EQ(south->offsetAt(int64Min), 39600);
    EXPECT_EQ(south->offsetAt(int64Max), 39600);
    EXPECT_EQ(north->offsetAt(int64Min), 3600);
    EXPECT_EQ(north->offsetAt(int64Max), 3600);
    // The changes of the first and last 32-bit years fit, and agree with
    // the offsets.
    for (const std::int32_t year : {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()}) {
        const YearChanges changes = north->changesIn(year);
        EXPECT_EQ(north->offsetAt(changes.start - 1), 3600) << year;
        EXPECT_EQ(north->offsetAt(changes.start), 7200) << year;
        EXPECT_EQ(north->offsetAt(changes.end - 1), 7200) << year;
        EXPECT_EQ(north->offsetAt(changes.end), 3600) << year;
    }
}

TEST(PosixTzRule, AKeptYearGivesWhatAFreshOneGives) {
    const std::optional<PosixTzRule> south = parsePosixTzRule(sydney);
    const std::optional<PosixTzRule> north = parsePosixTzRule(central);
    ASSERT_TRUE(south && north);
    // Every hour across two turns of the year, then back and forth between
    // years and the ends of the range.
    std::vector<std::int64_t> moments;
    for (std::int64_t moment = utc(2039, 12, 25, 0); moment < utc(2041, 1, 5, 0); moment += 3600) {
        moments.push_back(moment);
    }
    for (std::int64_t moment : {utc(2040, 3, 31, 16), utc(2039, 12, 31, 23, 59, 59), utc(2041, 1, 1, 0),
                                utc(2040, 10, 28, 1) - 1, int64Min, int64Max, utc(2040, 10, 28, 1)}) {
        moments.push_back(moment);
    }
    for (const PosixTzRule* rule : {&*south, &*north}) {
        RuleYear year;
        for (std::int64_t moment : moments) {
            ASSERT_EQ(rule->offsetAt(moment, year), rule->offsetAt(moment)) << moment;
        }
    }
    // A year kept for one rule does not serve another, not even one that
    // takes the first one's place in memory.
    RuleYear shared;
    RuleYear keptInPlace;
    std::optional<PosixTzRule> place;
    for (std::int64_t moment : moments) {
        for (const PosixTzRule* rule : {&*south, &*north}) {
            ASSERT_EQ(rule->offsetAt(moment, shared), rule->offsetAt(moment)) << moment;
            place = *rule;
            ASSERT_EQ(place->offsetAt(moment, keptInPlace), rule->offsetAt(moment)) << moment;
        }
    }
}

TEST(PosixTzRule, RefusesWhatIsNoRule) {
    const std::string longestName(maxPosixTzRuleLength - 4, 'A');
    ASSERT_TRUE(parsePosixTzRule("<" + longestName + ">-1"));  // the longest text taken
    const std::string texts[] = {
        "",
        "CET",                                  // no offset
        "CE-1",                                 // a name of two letters
        "<+5>-5",                               // a quoted name of two characters
        "<+0545-5:45",                          // no closing ">"
        ":Europe/Berlin",                       // a file name, not a rule
        "CET-1CEST",                            // summer time without start and end
        "CET-1,M3.5.0,M10.5.0/3",               // start and end without summer time
        "CET-1CEST,M3.5.0",                     // no end
        "CET-1CEST,M3.5.0,M10.5.0/3,",          // more after the end
        "CET-1CEST,M3.5.0,M10.5.0/3 ",
        std::string("CET-1\0", 6),
        "CET-25",                               // offsets reach 24 hours
        "CET-1:60",
        "CET-1:00:60",
        "CET-001",                              // two digits of hours at most
        "CET+-1",
        "CET-1CEST,M13.5.0,M10.5.0",            // month 1..12
        "CET-1CEST,M0.5.0,M10.5.0",
        "CET-1CEST,M3.6.0,M10.5.0",             // week 1..5
        "CET-1CEST,M3.0.0,M10.5.0",
        "CET-1CEST,M3.5.7,M10.5.0",             // weekday 0..6
        "CET-1CEST,M3.5,M10.5.0",
        "XST3XDT,J0,J300",                      // Jn 1..365
        "XST3XDT,J366,J300",
        "XST3XDT,366,300",                      // n 0..365
        "CET-1CEST,M3.5.0/168,M10.5.0",         // change times -167..167 hours
        "CET-1CEST,M3.5.0/-168,M10.5.0",
        "CET-1CEST,M3.5.0/0002,M10.5.0",
        "CET-1CEST,M3.5.0/2:60,M10.5.0",
        "CET-1CEST,M3.5.0/,M10.5.0",
        "<" + longestName + "A>-1",             // one byte too long
    };
    for (const std::string& text : texts) {
        EXPECT_FALSE(parsePosixTzRule(text)) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace linewatch
