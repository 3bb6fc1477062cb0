#include "console.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace linewatch {
namespace {

std::mutex standardOutputLock;

// The reader of standard output is gone: end the way an unhandled SIGPIPE
// would, whatever disposition or mask the process inherited.
[[noreturn]] void dieOfBrokenPipe() {
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    ::pthread_sigmask(SIG_UNBLOCK, &pipeOnly, nullptr);
    ::raise(SIGPIPE);
    ::_exit(128 + SIGPIPE);  // not reached: the default action ends the process
}

}  // namespace

WriteOutcome writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // Non-blocking output that is full: sleep until there is room.
            pollfd writable{fd, POLLOUT, 0};
            int ready = 0;
            do {
                ready = ::poll(&writable, 1, -1);
            } while (ready < 0 && errno == EINTR);
            if (ready < 0) return WriteOutcome::failed;
            continue;
        }
        return errno == EPIPE ? WriteOutcome::brokenPipe : WriteOutcome::failed;
    }
    return WriteOutcome::written;
}

void printMessage(std::string_view message) {
    const std::lock_guard<std::mutex> hold(standardOutputLock);
    if (writeAll(STDOUT_FILENO, message) == WriteOutcome::brokenPipe) dieOfBrokenPipe();
}

void printFailure(std::string_view message) {
    (void)writeAll(STDERR_FILENO, message);
}

}  // namespace linewatch
