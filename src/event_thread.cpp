#include "event_thread.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>

#include "console.hpp"
#include "fixed_text.hpp"
#include "retry_interrupted.hpp"
#include "system_error_text.hpp"

namespace linewatch {

struct EventThread::Shared {
    int lineFd = -1;
    LineInterface interface = LineInterface::v2;
    std::int32_t lineOffset = 0;
    EdgeHandler handler = nullptr;
    pthread_t thread{};
};

namespace {

// Room for the handler's rendering and the first-use zone set-up; far more
// than either needs.
constexpr std::size_t eventThreadStack = 256 * 1024;

constexpr std::size_t v2Size = recordSize(LineInterface::v2);
constexpr std::size_t v1Size = recordSize(LineInterface::v1);

struct Taken {
    ssize_t bytes = 0;
    int error = 0;  // errno when bytes is -1
};

// Sleeps in the kernel until a record is queued and takes exactly one: the
// read is the thread's only wait. It is also the only place where the
// thread may be cancelled, so a stop can end the wait but never cuts into
// a handler call. A record the read took just as a stop came is lost with
// the thread, as records still queued at the close are. Kernels whose line
// read keeps the chip's lock while it sleeps (6.1) make a removal of the
// chip wait for this read to return: at the next edge or at the stop.
//
// The cancellation window, from the enable to the disable: a stop that
// comes there ends the thread in the read by glibc's forced unwinding,
// through the read's lambda, retryInterrupted, this function and
// runEventThread. Only the code's shape keeps these rules for those frames:
// - no noexcept function: the unwind would end in std::terminate;
// - no catch (...) that does not rethrow: glibc aborts when the unwind
//   is swallowed;
// - no object with a destructor: the thread owns nothing that the unwind
//   must give back (Shared is the owner's, the record plain bytes), so a
//   stop is sound whether destructors run or not;
// - glibc only: its cancellation is that unwind, checked with the static
//   glibc of both ARM builds; another C library must be checked again.
Taken takeRecord(int lineFd, std::byte* record, std::size_t size) {
    ::pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
    const ssize_t bytes = retryInterrupted([&] { return ::read(lineFd, record, size); });
    const int error = errno;
    ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    return {bytes, error};
}

// The line's descriptor is closed, invalid, or its chip has gone away:
// nothing can come any more.
bool lineGone(int error) {
    return error == EBADF || error == EINVAL || error == ENODEV || error == ENXIO;
}

[[noreturn]] void dieOfWaitFailure(int number) {
    FixedText<128> message;
    message.append("linewatch: EpollWait unexpected error: ");
    message.append(systemErrorText(number).view());
    message.append('\n');
    printFailure(message.view());
    ::_exit(2);
}

void* runEventThread(void* argument) {
    // Before anything else: from here on a stop acts only inside takeRecord.
    ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    const auto& shared = *static_cast<const EventThread::Shared*>(argument);
    alignas(8) std::byte record[v2Size];
    const std::size_t size = recordSize(shared.interface);
    for (;;) {
        const Taken taken = takeRecord(shared.lineFd, record, size);
        if (taken.bytes == 0) return nullptr;  // the end of the line's file: nothing more comes
        if (taken.bytes < 0) {
            if (lineGone(taken.error)) return nullptr;
            dieOfWaitFailure(taken.error);
        }
        if (static_cast<std::size_t>(taken.bytes) != size) continue;  // never half a record
        if (shared.interface == LineInterface::v2) {
            shared.handler(decodeV2Record(std::span<const std::byte, v2Size>(record, v2Size)));
        } else {
            shared.handler(decodeV1Record(std::span<const std::byte, v1Size>(record, v1Size), shared.lineOffset));
        }
    }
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

    // The thread's read must block until a record comes; the kernel hands
    // out line descriptors that do, but nothing is taken on trust.
    const int flags = ::fcntl(lineFd, F_GETFL);
    if (flags < 0) return errno;
    if ((flags & O_NONBLOCK) != 0 && ::fcntl(lineFd, F_SETFL, flags & ~O_NONBLOCK) != 0) return errno;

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
    // Cancellation reaches the thread only in its read: one that waits ends
    // at once; a handler call that runs finishes, and the thread then ends
    // at its next read. A thread that has already ended is only joined.
    ::pthread_cancel(shared_->thread);
    ::pthread_join(shared_->thread, nullptr);
    shared_.reset();
}

}  // namespace linewatch
