// The thread that carries a requested line's edge records from the kernel to
// the handler, one record per call, in the kernel's order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "edge_event.hpp"
#include "event_record.hpp"
#include "heap_storage.hpp"
#include "result.hpp"

namespace linewatch {

class EventThread {
public:
    // Starts delivery from lineFd (which stays owned by the caller and must
    // outlive the thread). The error is an errno value; ENOMEM when there
    // is no memory for the thread's stack and what it shares with its
    // owner. The thread inherits the caller's signal mask, which must leave
    // wakeSignal unblocked (prepareProcess does): a stop wakes it so.
    [[nodiscard]] static Result<EventThread, int> start(int lineFd, LineInterface interface,
                                                        std::int32_t lineOffset, EdgeHandler handler);

    EventThread(EventThread&&) noexcept;
    EventThread& operator=(EventThread&&) = delete;
    ~EventThread();

    // Wakes the thread, lets a running handler call finish and waits for the
    // thread to end; no call begins after it returns. Must not run on the
    // event thread itself.
    void stop();

    struct Shared;  // what the thread and its owner share, until the join

private:
    EventThread(HeapArray<std::byte> memory, Shared* shared);
    HeapArray<std::byte> memory_;  // the thread's guard page, its stack and Shared
    Shared* shared_ = nullptr;     // in memory_; null once stopped
};

}  // namespace linewatch
