#include "edge_report.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "span_text.hpp"
#include "wall_clock_text.hpp"

namespace linewatch {
namespace {

// The reading and timestamp whose texts are "2020-03-01T12:34:56.5+01:00"
// and "1h2m3.456789012s".
constexpr WallClockReading reading{1583062496, 500'000'000};
constexpr std::int32_t offset = 3600;
constexpr std::int64_t timestamp = 3'723'456'789'012;

TEST(EdgeReport, LineForms) {
    const struct {
        const char* name;
        EdgeEvent event;
        std::string_view line;
    } cases[] = {
        {"short form, rising gets two spaces", {17, timestamp, risingEdge, 0, 0},
         "event: 17 rising  2020-03-01T12:34:56.5+01:00 (1h2m3.456789012s)\n"},
        {"long form, falling gets one space", {17, timestamp, fallingEdge, 12, 7},
         "event: #12(7) 17 falling 2020-03-01T12:34:56.5+01:00 (1h2m3.456789012s)\n"},
        {"line sequence alone never picks the long form", {17, timestamp, risingEdge, 0, 5},
         "event: 17 rising  2020-03-01T12:34:56.5+01:00 (1h2m3.456789012s)\n"},
        {"sequence numbers are unsigned", {17, timestamp, risingEdge, UINT32_MAX, UINT32_MAX},
         "event: #4294967295(4294967295) 17 rising  2020-03-01T12:34:56.5+01:00 (1h2m3.456789012s)\n"},
        {"small offset is padded", {5, timestamp, fallingEdge, 0, 0},
         "event:  5 falling 2020-03-01T12:34:56.5+01:00 (1h2m3.456789012s)\n"},
        {"long offset is never cut", {123456, timestamp, risingEdge, 1, 1},
         "event: #1(1)123456 rising  2020-03-01T12:34:56.5+01:00 (1h2m3.456789012s)\n"},
        {"negative offset", {-1, timestamp, risingEdge, 0, 0},
         "event: -1 rising  2020-03-01T12:34:56.5+01:00 (1h2m3.456789012s)\n"},
        {"most negative offset", {INT32_MIN, timestamp, risingEdge, 0, 0},
         "event:-2147483648 rising  2020-03-01T12:34:56.5+01:00 (1h2m3.456789012s)\n"},
    };
    for (const auto& c : cases) {
        KeptDay day;
        EXPECT_EQ(edgeReport(c.event, reading, offset, day).view(), c.line) << c.name;
    }
}

TEST(EdgeReport, OnlyKindTwoIsFalling) {
    const struct {
        std::int32_t kind;
        std::string_view name;
    } cases[] = {{1, "rising "}, {2, "falling"}, {0, "rising "}, {3, "rising "}, {-2, "rising "}};
    for (const auto& c : cases) EXPECT_EQ(edgeField(c.kind), c.name) << c.kind;
}

// The line the program prints: the reading's time at the offset passed in,
// and the span of the kernel's timestamp, not of the reading.
TEST(EdgeReport, ReportTakesTheReadingAtTheOffsetAndTheKernelsSpan) {
    const EdgeEvent event{17, timestamp, fallingEdge, 12, 7};
    KeptDay day;
    EXPECT_EQ(edgeReport(event, reading, offset, day).view(),
              std::string_view("event: #12(7) 17 falling 2020-03-01T12:34:56.5+01:00 (1h2m3.456789012s)\n"));
}

// The longest texts either clock can produce still fit, unshortened: the
// wall-clock text of the earliest reading, with all nine fraction digits,
// in the most negative offset (48 bytes), and the span of the most
// negative count (25 bytes).
TEST(EdgeReport, LongestLineFitsWhole) {
    const WallClockText longestWall =
        wallClockText({std::numeric_limits<std::int64_t>::min(), 999'999'999}, std::numeric_limits<std::int32_t>::min());
    ASSERT_EQ(longestWall.view(), "-292277022725-01-08T05:15:44.999999999-596523:14");
    const SpanText longestSpan = spanText(std::numeric_limits<std::int64_t>::min());
    ASSERT_EQ(longestSpan.view(), "-2562047h47m16.854775808s");
    const EdgeEvent event{INT32_MIN, std::numeric_limits<std::int64_t>::min(), fallingEdge, UINT32_MAX, UINT32_MAX};
    KeptDay day;
    const auto line = edgeReport(event, {std::numeric_limits<std::int64_t>::min(), 999'999'999},
                                 std::numeric_limits<std::int32_t>::min(), day);
    EXPECT_EQ(line.view(), "event: #4294967295(4294967295)-2147483648 falling "
                           "-292277022725-01-08T05:15:44.999999999-596523:14 (-2562047h47m16.854775808s)\n");
}

}  // namespace
}  // namespace linewatch
