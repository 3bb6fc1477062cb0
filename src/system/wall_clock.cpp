#include "wall_clock.hpp"

#include <time.h>

namespace linewatch {

WallClockReading readWallClock() {
    timespec now{};
    // CLOCK_REALTIME with a valid pointer cannot fail on Linux.
    ::clock_gettime(CLOCK_REALTIME, &now);
    return {static_cast<std::int64_t>(now.tv_sec), static_cast<std::int32_t>(now.tv_nsec)};
}

}  // namespace linewatch
