// Waiting out a span that wall-clock changes cannot stretch or shorten.
#pragma once

#include <cstdint>

namespace linewatch {

// Sleeps for the span on CLOCK_MONOTONIC, to an absolute deadline, so an
// interruption resumes toward the same end instead of starting over.
void sleepMonotonic(std::int64_t nanoseconds);

}  // namespace linewatch
