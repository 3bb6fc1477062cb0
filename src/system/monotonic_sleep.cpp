/*
 * Turns a span into an absolute monotonic deadline and sleeps until it, returning 0 or an error
 * number.
 */
#include "monotonic_sleep.hpp"

#include <cerrno>

#include "retry_interrupted.hpp"
#include "wall_clock.hpp"

namespace linewatch {

timespec deadlineAfter(timespec start, std::int64_t nanoseconds) {
    constexpr std::int64_t perSecond = 1'000'000'000;
    timespec deadline = start;
    // The nanoseconds may carry one second: 5.7 s plus 1.5 s gives a total of 1,200,000,000, hence
    // 7 s and 200,000,000 ns.
    const std::int64_t total = start.tv_nsec + nanoseconds % perSecond;
    deadline.tv_sec += static_cast<time_t>(nanoseconds / perSecond + total / perSecond);
    deadline.tv_nsec = static_cast<long>(total % perSecond);
    return deadline;
}

int sleepMonotonic(std::int64_t nanoseconds) {
    timespec now{};
    if (const int error = readMonotonicClock(now)) return error;
    const timespec deadline = deadlineAfter(now, nanoseconds);
    // clock_nanosleep returns its error instead of setting errno.
    const int result = retryInterrupted([&] {
        // Stored in errno and answered with -1, the error looks to retryInterrupted like any
        // system call's.
        errno = ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
        return errno == 0 ? 0 : -1;
    });
    return result == 0 ? 0 : errno;
}

}  // namespace linewatch
