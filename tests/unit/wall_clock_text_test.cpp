#include "wall_clock_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "test_thread.hpp"
#include "tzif.hpp"
#include "tzif_builder.hpp"

namespace linewatch {
namespace {

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();

constexpr std::int64_t march2020 = 1583062496;  // 2020-03-01T11:34:56Z

struct WallClockCase {
    std::int64_t seconds;
    std::int32_t nanoseconds;
    std::int32_t offset;
    std::string_view text;
};

constexpr WallClockCase wallClockCases[] = {
    {march2020, 123456789, 3600, "2020-03-01T12:34:56.123456789+01:00"},
    {march2020, 500000000, 3600, "2020-03-01T12:34:56.5+01:00"},
    {march2020, 0, 3600, "2020-03-01T12:34:56+01:00"},
    {march2020, 1000, 3600, "2020-03-01T12:34:56.000001+01:00"},
    {march2020, 120, 0, "2020-03-01T11:34:56.00000012Z"},
    {march2020, 0, 0, "2020-03-01T11:34:56Z"},
    {march2020, 987654321, -18000, "2020-03-01T06:34:56.987654321-05:00"},
    {march2020, 10, 19800, "2020-03-01T17:04:56.00000001+05:30"},
    {march2020, 0, -12600, "2020-03-01T08:04:56-03:30"},
    {march2020, 0, 1172, "2020-03-01T11:54:28+00:19"},
    {march2020, 0, -30, "2020-03-01T11:34:26+00:00"},
    {0, 0, -28800, "1969-12-31T16:00:00-08:00"},

    // Offsets with seconds are cut toward zero in the suffix only.
    {march2020, 0, -1172, "2020-03-01T11:15:24-00:19"},
    {march2020, 0, 30, "2020-03-01T11:35:26+00:00"},
    {march2020, 0, -3599, "2020-03-01T10:34:57-00:59"},
    // Days, months and years roll over with the offset.
    {1609459199, 5, 50400, "2021-01-01T13:59:59.000000005+14:00"},
    {951782400, 0, -1, "2000-02-28T23:59:59+00:00"},
    {951868799, 0, 0, "2000-02-29T23:59:59Z"},
    {-2203891200, 0, 0, "1900-03-01T00:00:00Z"},
    // Before 1970 the second of day still counts forward.
    {-1, 999999999, 0, "1969-12-31T23:59:59.999999999Z"},
    {-86401, 0, 0, "1969-12-30T23:59:59Z"},
    // Nanoseconds outside one second carry into the seconds.
    {0, -1, 0, "1969-12-31T23:59:59.999999999Z"},
    {0, 1000000001, 0, "1970-01-01T00:00:01.000000001Z"},
    {int64Max, 1000000000, 0, "292277026596-12-04T15:30:08Z"},
    // Four-digit years, the years around zero, and years beyond 9999.
    {-30627460800, 0, 0, "0999-06-15T12:00:00Z"},
    {-62135596800, 0, 0, "0001-01-01T00:00:00Z"},
    {-62135596801, 0, 0, "0000-12-31T23:59:59Z"},
    {-62167219200, 0, 0, "0000-01-01T00:00:00Z"},
    {-62167219201, 0, 0, "-0001-12-31T23:59:59Z"},
    {-62198755200, 0, 0, "-0001-01-01T00:00:00Z"},
    {-93692592000, 0, 0, "-0999-01-01T00:00:00Z"},
    {253402300799, 999999999, 0, "9999-12-31T23:59:59.999999999Z"},
    {253402300800, 0, 0, "10000-01-01T00:00:00Z"},
    {327403382400, 0, 0, "12345-01-01T00:00:00Z"},
    // Where the arithmetic changes width: 32-bit second counts; 2^39
    // seconds either way of 1970, beyond which days are split off with
    // 64-bit division; the last day count whose date is worked out in 32
    // bits, and the first after it.
    {2147483647, 0, 0, "2038-01-19T03:14:07Z"},
    {2147483648, 0, 0, "2038-01-19T03:14:08Z"},
    {4294967295, 999999999, 0, "2106-02-07T06:28:15.999999999Z"},
    {4294967296, 0, 3600, "2106-02-07T07:28:16+01:00"},
    {549755813887, 0, 0, "19391-01-25T12:18:07Z"},
    {549755813888, 1, 0, "19391-01-25T12:18:08.000000001Z"},
    {-549755813888, 0, 0, "-15452-12-06T11:41:52Z"},
    {-549755813889, 0, 0, "-15452-12-06T11:41:51Z"},
    {185480425065599, 0, 0, "5879610-09-08T23:59:59Z"},
    {185480425065600, 0, 0, "5879610-09-09T00:00:00Z"},
    // An offset that takes the local time back over midnight, into a leap
    // day, and one that stays within the day.
    {1583022600, 0, -3600, "2020-02-29T23:30:00-01:00"},
    {1583020799, 0, 3600, "2020-03-01T00:59:59+01:00"},
    // The ends of the 64-bit range, with the largest offsets either way.
    {int64Max, 999999999, 0, "292277026596-12-04T15:30:07.999999999Z"},
    {int64Min, 0, 0, "-292277022657-01-27T08:29:52Z"},
    {int64Max, 999999999, -3600, "292277026596-12-04T14:30:07.999999999-01:00"},
    {int64Min, 0, 3600, "-292277022657-01-27T09:29:52+01:00"},
    {int64Max, 999999999, int32Max, "292277026664-12-23T18:44:14.999999999+596523:14"},
    {int64Min, 0, int32Min, "-292277022725-01-08T05:15:44-596523:14"},
    {int64Max, 0, int32Min, "292277026528-11-16T12:15:59-596523:14"},
    {int64Min, 0, int32Max, "-292277022589-02-15T11:43:59+596523:14"},
};

TEST(WallClockText, MatchesTable) {
    for (const WallClockCase& c : wallClockCases) {
        EXPECT_EQ(wallClockText({c.seconds, c.nanoseconds}, c.offset).view(), c.text)
            << "seconds " << c.seconds << " nanoseconds " << c.nanoseconds << " offset " << c.offset;
    }
}

TEST(WallClockText, LengthStaysWithinTwentyToThirtyFiveBytesForFourDigitYears) {
    // The shortest and longest texts of the years 0000 to 9999.
    EXPECT_EQ(wallClockText({-62167219200, 0}, 0).size(), 20u);
    EXPECT_EQ(wallClockText({253402300799, 999999999}, -3540).size(), 35u);
}

// A kept day serves the moments of its local day and gives way at every
// other: moment after moment, a day's hours forward and back, across
// midnights, months, years and offsets, the texts are those made afresh.
TEST(WallClockText, KeptDayGivesTheTextsMadeAfresh) {
    KeptDay kept;
    std::int64_t moment = 1735682400;  // 2024-12-31T22:00:00Z
    for (int step = 0; step < 2000; ++step) {
        moment += step < 1000 ? 3599 : -7201;
        const std::int32_t offset = (step % 3 == 0) ? 3600 : (step % 3 == 1 ? -36000 : 0);
        ASSERT_EQ(wallClockText({moment, 250}, offset, kept).view(), wallClockText({moment, 250}, offset).view())
            << moment << " at " << offset;
    }
    for (const std::int64_t extreme : {int64Min, int64Max, std::int64_t{0}, int64Min}) {
        ASSERT_EQ(wallClockText({extreme, 0}, 0, kept).view(), wallClockText({extreme, 0}, 0).view()) << extreme;
    }
}

// A zone whose table ends in 1916 and whose footer gives Central European
// time since: the texts follow the footer from year to year, back and forth,
// on each thread, each keeping its own span as the program does.
TEST(WallClockTextWithKeptSpan, FollowsTheFooterAcrossYearsOnEveryThread) {
    testing::TzifFile file = testing::TzifFile::of('2', {{3208, 0, 0}, {3600, 0, 4}}, {{-2422054408, 1}});
    file.block64.abbreviations = file.block32.abbreviations = std::string("LMT\0CET\0", 8);
    file.footer = "\nCET-1CEST,M3.5.0,M10.5.0/3\n";
    const std::optional<Zone> zone = parseTzif(testing::tzifBytes(file));
    ASSERT_TRUE(zone);

    const struct {
        std::int64_t seconds;
        std::string_view text;
    } readings[] = {
        {1768478400, "2026-01-15T13:00:00+01:00"},
        {2224749600, "2040-07-01T12:00:00+02:00"},
        {1782907200, "2026-07-01T14:00:00+02:00"},
        {2239185600, "2040-12-15T13:00:00+01:00"},
        {-2422054409, "1893-03-31T23:59:59+00:53"},
    };
    const auto readAll = [&](const char* thread) {
        OffsetSpan kept;
        for (const auto& reading : readings) {
            EXPECT_EQ(wallClockText({reading.seconds, 0}, zone->offsetAt(reading.seconds, kept)).view(), reading.text)
                << reading.seconds << " on the " << thread << " thread";
        }
    };
    readAll("main");
    testing::Thread other(readAll, "other");
    other.join();
}

}  // namespace
}  // namespace linewatch
