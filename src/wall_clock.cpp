// A 64-bit time_t on 32-bit ARM as well (glibc 2.34 and later), so that the
// clock still reads right after January 2038. Nothing of time_t leaves this
// file, so the choice is local to it.
#ifndef _TIME_BITS
#define _FILE_OFFSET_BITS 64
#define _TIME_BITS 64
#endif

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
