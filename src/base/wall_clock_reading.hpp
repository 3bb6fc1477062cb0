// A moment on the system's real-time clock, as a plain value: the clock is
// read in the system layer, the texts are made from it without it.
#pragma once

#include <cstdint>

namespace linewatch {

// A moment as CLOCK_REALTIME gives it: whole seconds since 1970-01-01
// 00:00:00 UTC and nanoseconds within that second (0..999999999).
struct WallClockReading {
    std::int64_t seconds = 0;
    std::int32_t nanoseconds = 0;
};

}  // namespace linewatch
