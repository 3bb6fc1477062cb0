// Threads and clocks for the tests, on the C library alone: std::thread and
// the clocks' now() live in the C++ library's compiled part, which the
// musl trees do not have (tests/gtest_subset).
#pragma once

#include <pthread.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

namespace linewatch::testing {

// std::thread's use in the tests: started at construction, joined by
// join() or at the end of its scope.
class Thread {
public:
    template <typename Function, typename... Arguments>
    explicit Thread(Function&& function, Arguments&&... arguments) {
        auto task = [function = std::forward<Function>(function),
                     ... arguments = std::forward<Arguments>(arguments)]() mutable {
            std::invoke(function, arguments...);
        };
        using Task = decltype(task);
        auto* const owned = new Task(std::move(task));
        const int error = ::pthread_create(&thread_, nullptr, [](void* argument) -> void* {
            auto* const running = static_cast<Task*>(argument);
            (*running)();
            delete running;
            return nullptr;
        }, owned);
        if (error != 0) {
            std::fprintf(stderr, "test thread: pthread_create failed (%d)\n", error);
            std::abort();
        }
        joinable_ = true;
    }
    Thread(Thread&& other) noexcept : thread_(other.thread_), joinable_(std::exchange(other.joinable_, false)) {}
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    Thread& operator=(Thread&&) = delete;
    ~Thread() { join(); }

    void join() {
        if (joinable_) ::pthread_join(thread_, nullptr);
        joinable_ = false;
    }

private:
    pthread_t thread_{};
    bool joinable_ = false;
};

// The clocks std::chrono reads, read through the C library.
inline std::chrono::nanoseconds readClock(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}
inline std::chrono::steady_clock::time_point steadyNow() {
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(readClock(CLOCK_MONOTONIC)));
}
inline std::chrono::system_clock::time_point systemNow() {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(readClock(CLOCK_REALTIME)));
}

}  // namespace linewatch::testing
