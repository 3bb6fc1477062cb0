// The system's clocks, read in user space where the kernel's vDSO can.
#pragma once

#include <time.h>

#include "wall_clock_reading.hpp"

namespace linewatch {

// Finds the vDSO's clock, which readWallClock then calls in user space.
// Call it before any other thread starts; without it readWallClock asks the
// C library, which on 32-bit ARM with musl makes a system call of it.
void prepareWallClock();

WallClockReading readWallClock();

// The monotonic clock through the same vDSO function: 0, or the C
// library's errno where it is asked instead.
[[nodiscard]] int readMonotonicClock(timespec& now);

}  // namespace linewatch
