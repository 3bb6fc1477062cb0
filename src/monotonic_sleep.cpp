/*
 * Turns a span into one absolute deadline and sleeps until it.
 */
#include "monotonic_sleep.hpp"

#include <time.h>

#include <cerrno>

namespace linewatch {

void sleepMonotonic(std::int64_t nanoseconds) {
    constexpr std::int64_t perSecond = 1'000'000'000;
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    // Carries whole seconds, as tv_nsec must stay below one second: 0.9 s plus a 1.3 s span adds 2
    // to tv_sec and leaves 0.2 s.
    const std::int64_t total = deadline.tv_nsec + nanoseconds % perSecond;
    deadline.tv_sec += static_cast<time_t>(nanoseconds / perSecond + total / perSecond);
    deadline.tv_nsec = static_cast<long>(total % perSecond);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

}  // namespace linewatch
