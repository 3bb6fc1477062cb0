#include "wall_clock.hpp"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include "test_thread.hpp"

namespace linewatch {
namespace {

// The reading is the system's real-time clock to the nanosecond: it lies
// between two readings of std::chrono::system_clock taken around it. A
// step of the clock between them could spoil one try, not ten.
void expectRealTimeClock(const char* how) {
    const auto systemNow = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   testing::systemNow().time_since_epoch())
            .count();
    };
    bool between = false;
    for (int attempt = 0; attempt < 10 && !between; ++attempt) {
        const std::int64_t before = systemNow();
        const WallClockReading reading = readWallClock();
        const std::int64_t after = systemNow();
        ASSERT_GE(reading.nanoseconds, 0) << how;
        ASSERT_LT(reading.nanoseconds, 1000000000) << how;
        const std::int64_t read = reading.seconds * 1000000000 + reading.nanoseconds;
        between = before <= read && read <= after;
    }
    EXPECT_TRUE(between) << how;
}

// The monotonic reading lies between two of the C library's.
void expectMonotonicClock(const char* how) {
    const auto nanoseconds = [](const timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; };
    timespec before{}, read{}, after{};
    ASSERT_EQ(::clock_gettime(CLOCK_MONOTONIC, &before), 0);
    ASSERT_EQ(readMonotonicClock(read), 0) << how;
    ASSERT_EQ(::clock_gettime(CLOCK_MONOTONIC, &after), 0);
    ASSERT_GE(read.tv_nsec, 0) << how;
    ASSERT_LT(read.tv_nsec, 1000000000) << how;
    EXPECT_LE(nanoseconds(before), nanoseconds(read)) << how;
    EXPECT_LE(nanoseconds(read), nanoseconds(after)) << how;
}

// Through the C library before prepareWallClock, through the vDSO (where
// there is one) after it.
TEST(WallClock, ReadingsAreTheirClocks) {
    expectRealTimeClock("not prepared");
    expectMonotonicClock("not prepared");
    prepareWallClock();
    expectRealTimeClock("prepared");
    expectMonotonicClock("prepared");
}

}  // namespace
}  // namespace linewatch
