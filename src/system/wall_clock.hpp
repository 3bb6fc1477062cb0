// The system's real-time clock.
#pragma once

#include "wall_clock_reading.hpp"

namespace linewatch {

// Finds the vDSO's clock, which readWallClock then calls in user space.
// Call it before any other thread starts; without it readWallClock asks the
// C library, which on 32-bit ARM with musl makes a system call of it.
void prepareWallClock();

WallClockReading readWallClock();

}  // namespace linewatch
