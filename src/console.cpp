#include "console.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "retry_interrupted.hpp"

namespace linewatch {
namespace {

// The C library's mutex rather than std::mutex, whose lock would link
// std::system_error and its message texts into the static executable for
// failures that this mutex, initialized statically and never locked twice
// by one thread, cannot have.
pthread_mutex_t standardOutputLock = PTHREAD_MUTEX_INITIALIZER;

class Holding {
public:
    explicit Holding(pthread_mutex_t& lock) : lock_(lock) { ::pthread_mutex_lock(&lock_); }
    ~Holding() { ::pthread_mutex_unlock(&lock_); }
    Holding(const Holding&) = delete;
    Holding& operator=(const Holding&) = delete;

private:
    pthread_mutex_t& lock_;
};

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
        const ssize_t written = retryInterrupted([&] { return ::write(fd, bytes.data(), bytes.size()); });
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        // Nothing written and no error: the file takes no more, and asking
        // again would only spin.
        if (written == 0) return WriteOutcome::failed;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // Non-blocking output that is full: sleep until there is room.
            pollfd writable{fd, POLLOUT, 0};
            if (retryInterrupted([&] { return ::poll(&writable, 1, -1); }) < 0) return WriteOutcome::failed;
            continue;
        }
        return errno == EPIPE ? WriteOutcome::brokenPipe : WriteOutcome::failed;
    }
    return WriteOutcome::written;
}

void printMessage(std::string_view message) {
    const Holding hold(standardOutputLock);
    if (writeAll(STDOUT_FILENO, message) == WriteOutcome::brokenPipe) dieOfBrokenPipe();
}

void printFailure(std::string_view message) {
    // Only standard output's reader going away may end the process by
    // SIGPIPE; a failure report meets a closed standard error with SIGPIPE
    // held back in this thread, and the one it raises is taken back.
    sigset_t pipeOnly;
    sigset_t previous;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
    if (writeAll(STDERR_FILENO, message) == WriteOutcome::brokenPipe) {
        const timespec now{};
        ::sigtimedwait(&pipeOnly, nullptr, &now);
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace linewatch
