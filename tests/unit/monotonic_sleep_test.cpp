#include "monotonic_sleep.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

#include "child_process.hpp"
#include "seccomp_filter.hpp"
#include "test_thread.hpp"

namespace linewatch {
namespace {

std::int64_t monotonicNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// The deadline is start plus the span, with the nanoseconds carried into
// the seconds: clock_nanosleep refuses a tv_nsec of 10^9 or more, and a lost
// carry would end the minute a second early.
TEST(MonotonicSleep, DeadlineCarriesNanosecondsIntoSeconds) {
    const struct {
        const char* what;
        timespec start;
        std::int64_t span;
        timespec deadline;
    } cases[] = {
        {"no span", {5, 123}, 0, {5, 123}},
        {"whole seconds", {5, 123}, 3'000'000'000, {8, 123}},
        {"a minute", {1000, 400'000'000}, 60'000'000'000, {1060, 400'000'000}},
        {"a minute from the last nanosecond", {1000, 999'999'999}, 60'000'000'000, {1060, 999'999'999}},
        {"one nanosecond over the second", {0, 999'999'999}, 1, {1, 0}},
        {"carry with whole seconds", {5, 999'999'999}, 1'500'000'000, {7, 499'999'999}},
        {"nanoseconds adding up to a whole second", {5, 500'000'000}, 500'000'000, {6, 0}},
        {"just short of the next second", {5, 0}, 999'999'999, {5, 999'999'999}},
        {"largest nanosecond parts", {5, 999'999'999}, 60'999'999'999, {66, 999'999'998}},
    };
    for (const auto& c : cases) {
        const timespec deadline = deadlineAfter(c.start, c.span);
        EXPECT_EQ(deadline.tv_sec, c.deadline.tv_sec) << c.what;
        EXPECT_EQ(deadline.tv_nsec, c.deadline.tv_nsec) << c.what;
    }
}

TEST(MonotonicSleep, SleepsTheWholeSpan) {
    const std::int64_t start = monotonicNanoseconds();
    EXPECT_EQ(sleepMonotonic(20'000'000), 0);
    EXPECT_GE(monotonicNanoseconds() - start, 20'000'000);
}

// The deadline is on the clock the sleep waits on: taken from another clock,
// or slept as a span instead of a moment, it would lie years away. The
// child's deadline is for such a sleep, which never ends.
TEST(MonotonicSleep, EndsSoonAfterTheSpan) {
    const testing::ChildEnd end = testing::runInChild([] { return sleepMonotonic(20'000'000); });
    EXPECT_TRUE(end.finished) << "still asleep after " << end.took.count() << " ms";
    EXPECT_TRUE(end.exitedWith(0)) << "status " << end.status;
}

// A signal whose handler does not ask for restarts (the event thread's wake
// signal, sent from outside) interrupts the sleep again and again; the
// sleep goes on to the same deadline each time instead of ending early.
void ignoreSignal(int) {}

TEST(MonotonicSleepWithSignals, InterruptionsDoNotEndTheSpan) {
    const testing::ChildEnd end = testing::runInChild([] {
        struct sigaction catching {};
        catching.sa_handler = ignoreSignal;  // no SA_RESTART
        if (::sigaction(SIGURG, &catching, nullptr) != 0) return 10;
        const pthread_t sleeper = ::pthread_self();
        std::atomic<bool> awake{false};
        testing::Thread interrupter([&] {
            while (!awake.load()) {
                ::pthread_kill(sleeper, SIGURG);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const std::int64_t start = monotonicNanoseconds();
        const int error = sleepMonotonic(100'000'000);
        const std::int64_t slept = monotonicNanoseconds() - start;
        awake = true;
        interrupter.join();
        if (error != 0) return 20 + error;
        return slept >= 100'000'000 ? 0 : 1;
    });
    EXPECT_TRUE(end.exitedWith(0)) << "status " << end.status;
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
#ifdef SYS_clock_nanosleep
                                            SYS_clock_nanosleep},
#else  // musl's name for the 32-bit-time call
                                            SYS_clock_nanosleep_time32},
#endif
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
