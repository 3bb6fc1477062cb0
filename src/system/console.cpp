#include "console.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "retry_interrupted.hpp"
#include "signal_handler.hpp"

namespace linewatch {
namespace {

// The C library's lock rather than std::mutex, whose lock would link
// std::system_error and its message texts into the static executable for
// failures that this lock, initialized statically and never taken twice by
// one thread, cannot have. A read-write lock taken only for writing: it
// excludes as a mutex does, and musl's is a fifth of the size of its mutex,
// which handles recursive, robust and priority-inheriting kinds too.
pthread_rwlock_t standardOutputLock = PTHREAD_RWLOCK_INITIALIZER;

class Holding {
public:
    explicit Holding(pthread_rwlock_t& lock) : lock_(lock) { ::pthread_rwlock_wrlock(&lock_); }
    ~Holding() { ::pthread_rwlock_unlock(&lock_); }
    Holding(const Holding&) = delete;
    Holding& operator=(const Holding&) = delete;

private:
    pthread_rwlock_t& lock_;
};

// The reader of standard output is gone: end the way an unhandled SIGPIPE
// would, whatever disposition or mask the process inherited.
[[noreturn]] void dieOfBrokenPipe() {
    setSignalHandler(SIGPIPE, SIG_DFL);
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    ::pthread_sigmask(SIG_UNBLOCK, &pipeOnly, nullptr);
    ::raise(SIGPIPE);
    ::_exit(128 + SIGPIPE);  // not reached: the default action ends the process
}

}  // namespace

namespace {

// writeAll's loop; what could not be written stays in rest.
WriteOutcome writeRest(int fd, std::string_view& rest) {
    while (!rest.empty()) {
        const ssize_t written = retryInterrupted([&] { return ::write(fd, rest.data(), rest.size()); });
        if (written > 0) {
            rest.remove_prefix(static_cast<std::size_t>(written));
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

// Standard output holds the start of a line whose end could not be written
// (a full disk, a file-size limit). Guarded by standardOutputLock.
bool standardOutputMidLine = false;

// Writes one message to standard output, the lock held. Whatever part of it
// went out is there for good; if that part ends within a line, the next
// message begins with a line feed of its own, so that it is not glued onto
// the fragment. A failure of that line feed loses the next message too.
void writeMessage(std::string_view message) {
    if (standardOutputMidLine) {
        std::string_view lineFeed = "\n";
        const WriteOutcome ended = writeRest(STDOUT_FILENO, lineFeed);
        if (ended == WriteOutcome::brokenPipe) dieOfBrokenPipe();
        if (ended != WriteOutcome::written) return;
        standardOutputMidLine = false;
    }
    std::string_view rest = message;
    const WriteOutcome outcome = writeRest(STDOUT_FILENO, rest);
    if (outcome == WriteOutcome::brokenPipe) dieOfBrokenPipe();
    const std::size_t written = message.size() - rest.size();
    if (written > 0 && message[written - 1] != '\n') standardOutputMidLine = true;
}

}  // namespace

WriteOutcome writeAll(int fd, std::string_view bytes) { return writeRest(fd, bytes); }

void printMessage(std::string_view message) {
    const Holding hold(standardOutputLock);
    writeMessage(message);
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
