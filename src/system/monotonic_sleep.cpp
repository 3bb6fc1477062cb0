#include "monotonic_sleep.hpp"

#include <time.h>

#include <cerrno>

#include "retry_interrupted.hpp"

namespace linewatch {

int sleepMonotonic(std::int64_t nanoseconds) {
    constexpr std::int64_t perSecond = 1'000'000'000;
    timespec deadline{};
    if (::clock_gettime(CLOCK_MONOTONIC, &deadline) != 0) return errno;
    const std::int64_t total = deadline.tv_nsec + nanoseconds % perSecond;
    deadline.tv_sec += static_cast<time_t>(nanoseconds / perSecond + total / perSecond);
    deadline.tv_nsec = static_cast<long>(total % perSecond);
    // clock_nanosleep returns its error instead of setting errno.
    const int result = retryInterrupted([&] {
        errno = ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
        return errno == 0 ? 0 : -1;
    });
    return result == 0 ? 0 : errno;
}

}  // namespace linewatch
