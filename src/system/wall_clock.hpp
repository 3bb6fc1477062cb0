// The system's real-time clock.
#pragma once

#include "wall_clock_reading.hpp"

namespace linewatch {

WallClockReading readWallClock();

}  // namespace linewatch
