// Running a piece of a test in a child process: for what changes the whole
// process (a resource limit, a seccomp filter, standard output) and for
// what may hang, which the parent then ends instead of hanging the run.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include "test_thread.hpp"

namespace linewatch::testing {

struct ChildEnd {
    bool finished = false;  // false: still running at the deadline, and killed
    int status = 0;         // the wait status when it finished
    std::chrono::milliseconds took{};

    bool exitedWith(int code) const { return finished && WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

// The status of a child whose body threw.
inline constexpr int childThrew = 125;

// Runs body() in a child that ends with _exit(body()), and waits for it at
// most `deadline`. The deadline is for a child that would never end: long
// beside what a busy host needs for a case that finishes at once.
template <typename Body>
ChildEnd runInChild(Body body, std::chrono::seconds deadline = std::chrono::seconds(60)) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return {};
    const auto start = testing::steadyNow();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        // An exception must not reach the test runner's copy in the child.
        int status = childThrew;
#if __cpp_exceptions
        try {
            status = body();
        } catch (...) {
        }
#else
        status = body();
#endif
        ::_exit(status);  // the pipe's write end closes with the child
    }
    ::close(ends[1]);
    ChildEnd end;
    // The pipe reaches its end when the child has gone.
    pollfd gone{ends[0], POLLIN, 0};
    const int ready = ::poll(&gone, 1, static_cast<int>(std::chrono::milliseconds(deadline).count()));
    ::close(ends[0]);
    if (ready <= 0) ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    end.finished = ready > 0;
    end.status = status;
    end.took = std::chrono::duration_cast<std::chrono::milliseconds>(testing::steadyNow() - start);
    return end;
}

}  // namespace linewatch::testing
