#include "monotonic_sleep.hpp"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <time.h>

#include <cerrno>
#include <cstdint>

#include "child_process.hpp"
#include "seccomp_filter.hpp"

namespace linewatch {
namespace {

std::int64_t monotonicNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

TEST(MonotonicSleep, SleepsTheWholeSpan) {
    const std::int64_t start = monotonicNanoseconds();
    EXPECT_EQ(sleepMonotonic(20'000'000), 0);
    EXPECT_GE(monotonicNanoseconds() - start, 20'000'000);
}

// A sleep that the system refuses (a sandbox's seccomp profile, say) gives
// its error: the span is not over, and must not be taken as over.
TEST(MonotonicSleep, RefusedSleepGivesItsError) {
    constexpr int cannotFilter = 77;
    const testing::ChildEnd end = testing::runInChild([] {
        if (!testing::refuseSystemCalls({
#ifdef SYS_clock_nanosleep_time64
                                            SYS_clock_nanosleep_time64,
#endif
                                            SYS_clock_nanosleep},
                                        EPERM)) {
            return cannotFilter;
        }
        return sleepMonotonic(60'000'000'000) == EPERM ? 0 : 1;
    });
    if (end.exitedWith(cannotFilter)) GTEST_SKIP() << "no seccomp filters here";
    EXPECT_TRUE(end.exitedWith(0)) << "status " << end.status;
}

}  // namespace
}  // namespace linewatch
