// The thread that carries a requested line's edge records from the kernel to
// the handler, one record per call, in the kernel's order.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "event_record.hpp"
#include "line_settings.hpp"
#include "result.hpp"
#include "unique_fd.hpp"

namespace linewatch {

class EventThread {
public:
    // Starts delivery from lineFd (which stays owned by the caller and must
    // outlive the thread). The error is an errno value.
    static Result<EventThread, int> start(int lineFd, LineInterface interface,
                                          std::int32_t lineOffset, EdgeHandler handler);

    EventThread(EventThread&&) noexcept = default;
    EventThread& operator=(EventThread&&) = delete;
    ~EventThread() { stop(); }

    // Wakes the thread, lets a running handler call finish and waits for the
    // thread to end; no call begins after it returns. Must not run on the
    // event thread itself.
    void stop();

    struct Shared;

private:
    explicit EventThread(std::unique_ptr<Shared> shared) : shared_(std::move(shared)) {}
    std::unique_ptr<Shared> shared_;
};

// What the thread and its owner share; lives until the thread is joined.
struct EventThread::Shared {
    int lineFd = -1;
    LineInterface interface = LineInterface::v2;
    std::int32_t lineOffset = 0;
    EdgeHandler handler = nullptr;
    UniqueFd epoll;
    UniqueFd wake;  // an eventfd written once to stop the thread
    std::atomic<bool> stopping{false};
    pthread_t thread{};
};

}  // namespace linewatch
