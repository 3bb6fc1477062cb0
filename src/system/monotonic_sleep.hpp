// Waiting out a span that wall-clock changes cannot stretch or shorten.
#pragma once

#include <time.h>

#include <cstdint>

namespace linewatch {

// The moment the given span (at least 0) after start, with tv_nsec carried
// into tv_sec so that it stays within 0..999999999 as clock_nanosleep
// requires.
[[nodiscard]] timespec deadlineAfter(timespec start, std::int64_t nanoseconds);

// Sleeps for the span on CLOCK_MONOTONIC, to an absolute deadline, so an
// interruption resumes toward the same end instead of starting over.
// Returns 0 once the span is over, or the errno value of a clock that
// cannot be read or a sleep that failed: then the span is not over.
[[nodiscard]] int sleepMonotonic(std::int64_t nanoseconds);

}  // namespace linewatch
