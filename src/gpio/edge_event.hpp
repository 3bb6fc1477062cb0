// One edge as the line-request facility hands it to the event handler.
#pragma once

#include <cstdint>

namespace linewatch {

enum : std::int32_t { risingEdge = 1, fallingEdge = 2 };

struct EdgeEvent {
    std::int32_t offset = 0;      // line offset on the chip
    std::int64_t timestamp = 0;   // kernel's event clock, nanoseconds
    std::int32_t kind = 0;        // risingEdge, fallingEdge, or whatever the kernel sent
    std::uint32_t sequence = 0;   // within the request; 0 when the kernel gives none
    std::uint32_t lineSequence = 0;  // on this line; 0 when the kernel gives none
};

// Receives the edges of a requested line, one call at a time, in the
// kernel's order, on the line's event thread.
using EdgeHandler = void (*)(EdgeEvent);

}  // namespace linewatch
