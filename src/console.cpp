#include "console.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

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
    const Holding hold(standardOutputLock);
    if (writeAll(STDOUT_FILENO, message) == WriteOutcome::brokenPipe) dieOfBrokenPipe();
}

void printFailure(std::string_view message) {
    (void)writeAll(STDERR_FILENO, message);
}

}  // namespace linewatch
