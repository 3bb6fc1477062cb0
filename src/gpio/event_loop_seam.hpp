// The points of the event thread's loop where a stop can come, and a hook a
// test build can run at each (event_thread.cpp compiled with
// LINEWATCH_EVENT_LOOP_SEAM, as tests/ does): a test holds the thread at
// one point while the stop and its signal arrive. The program's own build
// has no hook.
#pragma once

namespace linewatch {

enum class EventLoopPoint {
    beforeWindowOpens,     // before the stop's window opens for a read
    beforeStopIsLookedAt,  // the window open, the stop not yet looked at
    beforeRead,            // the stop looked at, the read not yet made
    afterRead,             // a record taken, the window still open
    beforeHandler,         // the window shut, the record not yet delivered
};

#ifdef LINEWATCH_EVENT_LOOP_SEAM
// Called on the event thread at each point; null: nothing.
inline void (*eventLoopSeam)(EventLoopPoint) = nullptr;
#endif

}  // namespace linewatch
