#include "event_thread.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "console.hpp"
#include "fixed_text.hpp"
#include "retry_interrupted.hpp"
#include "system_error_text.hpp"
#include "unique_fd.hpp"

namespace linewatch {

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

namespace {

// Room for the handler's rendering and the first-use zone set-up; far more
// than either needs.
constexpr std::size_t eventThreadStack = 256 * 1024;

constexpr std::size_t v2Size = recordSize(LineInterface::v2);
constexpr std::size_t v1Size = recordSize(LineInterface::v1);

enum class Delivery { goOn, lastDrain, end };

// Hands every queued record to the handler, one read per record, until the
// kernel's queue is empty or a stop is asked for. Says end when no record
// can ever come again.
Delivery drainQueue(EventThread::Shared& shared) {
    alignas(8) std::byte record[v2Size];
    const std::size_t size = recordSize(shared.interface);
    while (!shared.stopping.load(std::memory_order_acquire)) {
        const ssize_t got = retryInterrupted([&] { return ::read(shared.lineFd, record, size); });
        if (got == 0) return Delivery::end;   // the end of the line's file: nothing more comes
        if (got < 0) return Delivery::goOn;   // EAGAIN: empty; anything else: nothing to deliver
        if (static_cast<std::size_t>(got) != size) continue;  // never half a record
        if (shared.interface == LineInterface::v2) {
            shared.handler(decodeV2Record(std::span<const std::byte, v2Size>(record, v2Size)));
        } else {
            shared.handler(decodeV1Record(std::span<const std::byte, v1Size>(record, v1Size), shared.lineOffset));
        }
    }
    return Delivery::end;
}

[[noreturn]] void dieOfWaitFailure(int number) {
    FixedText<128> message;
    message.append("linewatch: EpollWait unexpected error: ");
    message.append(systemErrorText(number).view());
    message.append('\n');
    printFailure(message.view());
    ::_exit(2);
}

// Sleeps in the kernel until a record or the stop arrives.
Delivery waitForKernel(EventThread::Shared& shared) {
    epoll_event ready[2];
    const int count = retryInterrupted([&] { return ::epoll_wait(shared.epoll.get(), ready, 2, -1); });
    if (count < 0) {
        // The descriptors are gone: nothing more can come, end quietly.
        if (errno == EBADF || errno == EINVAL) return Delivery::end;
        dieOfWaitFailure(errno);
    }
    for (int i = 0; i < count; ++i) {
        if (ready[i].data.fd == shared.wake.get()) return Delivery::end;
        // A hang-up means the chip went away: what is still queued may be
        // read once more, but waiting on would spin, as the hang-up stays.
        if (ready[i].events & (EPOLLHUP | EPOLLERR)) return Delivery::lastDrain;
    }
    return Delivery::goOn;
}

void* runEventThread(void* argument) {
    auto& shared = *static_cast<EventThread::Shared*>(argument);
    Delivery next = Delivery::goOn;
    while (next != Delivery::end) {
        if (drainQueue(shared) == Delivery::end || next == Delivery::lastDrain) break;
        next = waitForKernel(shared);
    }
    return nullptr;
}

int watch(int epoll, int fd) {
    epoll_event interest{};
    interest.events = EPOLLIN;
    interest.data.fd = fd;
    return ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &interest) == 0 ? 0 : errno;
}

}  // namespace

EventThread::EventThread(std::unique_ptr<Shared> shared) : shared_(std::move(shared)) {}
EventThread::EventThread(EventThread&&) noexcept = default;
EventThread::~EventThread() { stop(); }

Result<EventThread, int> EventThread::start(int lineFd, LineInterface interface,
                                            std::int32_t lineOffset, EdgeHandler handler) {
    auto shared = std::make_unique<Shared>();
    shared->lineFd = lineFd;
    shared->interface = interface;
    shared->lineOffset = lineOffset;
    shared->handler = handler;

    // Reads that find the queue empty return at once, so a burst costs one
    // read per record and the thread only waits when there is nothing left.
    const int flags = ::fcntl(lineFd, F_GETFL);
    if (flags < 0 || ::fcntl(lineFd, F_SETFL, flags | O_NONBLOCK) != 0) return errno;
    shared->epoll = UniqueFd(::epoll_create1(EPOLL_CLOEXEC));
    if (!shared->epoll.valid()) return errno;
    shared->wake = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!shared->wake.valid()) return errno;
    if (const int error = watch(shared->epoll.get(), lineFd)) return error;
    if (const int error = watch(shared->epoll.get(), shared->wake.get())) return error;

    pthread_attr_t attributes;
    if (const int error = ::pthread_attr_init(&attributes)) return error;
    int error = ::pthread_attr_setstacksize(&attributes, eventThreadStack);
    if (error == 0) error = ::pthread_create(&shared->thread, &attributes, runEventThread, shared.get());
    ::pthread_attr_destroy(&attributes);
    if (error != 0) return error;
    return EventThread(std::move(shared));
}

void EventThread::stop() {
    if (!shared_) return;
    shared_->stopping.store(true, std::memory_order_release);
    const std::uint64_t one = 1;
    (void)!::write(shared_->wake.get(), &one, sizeof one);
    ::pthread_join(shared_->thread, nullptr);
    shared_.reset();
}

}  // namespace linewatch
