#include "event_thread.hpp"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "console.hpp"
#include "fixed_text.hpp"
#include "system_error_text.hpp"

namespace linewatch {
namespace {

// Room for the handler's rendering and the first-use zone set-up; far more
// than either needs.
constexpr std::size_t eventThreadStack = 256 * 1024;

enum class Delivery { goOn, lastDrain, end };

// Hands every queued record to the handler, one read per record, until the
// kernel's queue is empty or a stop is asked for.
void drainQueue(EventThread::Shared& shared) {
    alignas(8) std::byte record[recordSize(LineInterface::v2)];
    const std::size_t size = recordSize(shared.interface);
    while (!shared.stopping.load(std::memory_order_acquire)) {
        const ssize_t got = ::read(shared.lineFd, record, size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return;  // EAGAIN: empty; anything else: nothing to deliver
        if (static_cast<std::size_t>(got) != size) continue;  // never half a record
        if (shared.interface == LineInterface::v2) {
            shared.handler(decodeV2Record(std::span<const std::byte, 48>(record, 48)));
        } else {
            shared.handler(decodeV1Record(std::span<const std::byte, 16>(record, 16), shared.lineOffset));
        }
    }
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
    const int count = ::epoll_wait(shared.epoll.get(), ready, 2, -1);
    if (count < 0) {
        if (errno == EINTR) return Delivery::goOn;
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
        drainQueue(shared);
        if (next == Delivery::lastDrain || shared.stopping.load(std::memory_order_acquire)) break;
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
    ::pthread_attr_setstacksize(&attributes, eventThreadStack);
    const int error = ::pthread_create(&shared->thread, &attributes, runEventThread, shared.get());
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
