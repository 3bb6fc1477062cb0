#include "event_thread.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <new>
#include <utility>

#include "console.hpp"
#include "event_loop_seam.hpp"
#include "fixed_text.hpp"
#include "process_setup.hpp"
#include "retry_interrupted.hpp"
#include "signal_handler.hpp"
#include "system_error_text.hpp"

namespace linewatch {

namespace {

// The stop, asked for by the owner's thread and looked at by the event
// thread, in its signal handler too. Relaxed: a plain load and store of a
// word, ordered by the system calls around them. The stop is asked for
// before the wake signal is sent, and the kernel's delivery of that
// signal orders the store before the handler's look; a look in the loop
// that misses it is followed by that signal. A stronger order would need
// a barrier, which for the ARMv5 target is libgcc's call into the kernel's
// helper page, and some kernels map no such page.
class StopFlag {
public:
    void set() { __atomic_store_n(&value_, 1, __ATOMIC_RELAXED); }
    bool isSet() const { return __atomic_load_n(&value_, __ATOMIC_RELAXED) != 0; }

private:
    int value_ = 0;
};

}  // namespace

namespace {

inline void atLoopPoint([[maybe_unused]] EventLoopPoint point) {
#ifdef LINEWATCH_EVENT_LOOP_SEAM
    if (eventLoopSeam != nullptr) eventLoopSeam(point);
#endif
}

}  // namespace

struct EventThread::Shared {
    int lineFd = -1;
    LineInterface interface = LineInterface::v2;
    std::int32_t lineOffset = 0;
    EdgeHandler handler = nullptr;
    pthread_t thread{};
    StopFlag stopping;
};

namespace {

// The thread's stack: room for the handler's rendering and the first-use
// zone set-up, whose frames take some 15 KiB on 32-bit ARM and aarch64
// (-fstack-usage), four times over. The sanitizers' frames are several
// times a plain build's, and ThreadSanitizer keeps its own state for the
// thread on a given stack (it asks for some 900 KiB).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t eventThreadStack = 2 * 1024 * 1024;
#else
constexpr std::size_t eventThreadStack = 64 * 1024;
#endif
// At the top of the stack's mapping, where the stack begins, so that it
// shares a page with the thread's first frames: the state the thread
// shares with its owner, on a cache line of its own.
constexpr std::size_t sharedRoom = (sizeof(EventThread::Shared) + 63) / 64 * 64;

// The kernel's page, the guard's size; the C library's constant can be
// smaller than the page a 16 KiB kernel maps for 32-bit programs. Linux
// gives every program its page size (sysconf only asks the same record,
// and costs a kilobyte of the executable); without it, 64 KiB, the
// largest page Linux has on ARM, is a whole number of pages of any kernel.
std::size_t pageSize() {
    const unsigned long page = ::getauxval(AT_PAGESZ);
    return page != 0 ? page : std::size_t{64} * 1024;
}

constexpr std::size_t v2Size = recordSize(LineInterface::v2);
constexpr std::size_t v1Size = recordSize(LineInterface::v1);

// The stop's window, the thread's own: open only around the read that
// waits for a record. A wake signal that finds it open while a stop is
// asked for ends the wait by a jump back to where the thread began.
struct StopWindow {
    const StopFlag* stopping = nullptr;
    sigjmp_buf exit;
    volatile sig_atomic_t open = 0;
};
thread_local StopWindow* stopWindow = nullptr;

void onWakeSignal(int) {
    StopWindow* const window = stopWindow;
    if (window != nullptr && window->open != 0 && window->stopping->isSet()) siglongjmp(window->exit, 1);
}

struct Taken {
    ssize_t bytes = 0;
    int error = 0;  // errno when bytes is -1
};

// Sleeps in the kernel until a record is queued and takes exactly one: the
// read is the thread's only wait, and the only place where a stop can end
// the thread, so it never cuts into a handler call. The window opens before
// the stop is looked at and the stop is asked for before the signal is
// sent, so either the look sees the stop or the signal finds the window
// open: a stop is never missed, and no call is made for it. A record the
// read took just as a stop came is lost with the thread, as records still
// queued at the close are. On 6.1 and 6.12 a removal of the chip
// (gpio-sim's device taken offline) waits while this read sleeps on a held
// line: on the boards it completed only once the watch had let the line go.
//
// The jump leaves this function, its lambda and retryInterrupted without
// passing their ends: nothing in them may own anything (a destructor would
// not run). glibc's read marks the thread as cancellable around the system
// call; nothing cancels this thread, so that mark is all a jump leaves
// behind, and the thread ends.
Taken takeRecord(StopWindow& window, int lineFd, std::byte* record, std::size_t size) {
    atLoopPoint(EventLoopPoint::beforeWindowOpens);
    window.open = 1;
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    atLoopPoint(EventLoopPoint::beforeStopIsLookedAt);
    if (window.stopping->isSet()) siglongjmp(window.exit, 1);
    atLoopPoint(EventLoopPoint::beforeRead);
    const ssize_t bytes = retryInterrupted([&] { return ::read(lineFd, record, size); });
    const int error = errno;
    atLoopPoint(EventLoopPoint::afterRead);
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    window.open = 0;
    return {bytes, error};
}

// The line's descriptor is closed, invalid, or its chip has gone away:
// nothing can come any more.
bool lineGone(int error) {
    return error == EBADF || error == EINVAL || error == ENODEV || error == ENXIO;
}

[[noreturn]] void dieOfWaitFailure(int number) {
    FixedText<128> message;
    // "EpollWait" though the thread blocks in read, not epoll: the text is
    // part of what the program prints, and stays as it is.
    message.append("linewatch: EpollWait unexpected error: ");
    message.append(systemErrorText(number).view());
    message.append('\n');
    printFailure(message.view());
    ::_exit(statusInternalFailure);
}

// The thread's read must block until a record comes. The kernel hands out
// line descriptors that do, but nothing is taken on trust: a read that
// would have blocked makes the descriptor blocking, once. True when it did.
// The system call itself: musl's fcntl wraps it for requests this one is
// not (0.5 KB).
bool madeBlocking(int lineFd) {
    const long flags = ::syscall(SYS_fcntl, lineFd, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) != 0 && ::syscall(SYS_fcntl, lineFd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Reads and delivers records until the line is gone. Returns to
// runEventThread only then; a stop leaves it by the window's jump.
void deliverRecords(const EventThread::Shared& shared, StopWindow& window) {
    alignas(8) std::byte record[v2Size];
    const std::size_t size = recordSize(shared.interface);
    for (;;) {
        const Taken taken = takeRecord(window, shared.lineFd, record, size);
        if (taken.bytes == 0) return;  // the end of the line's file: nothing more comes
        if (taken.bytes < 0) {
            if (lineGone(taken.error)) return;
            if (taken.error == EAGAIN && madeBlocking(shared.lineFd)) continue;
            dieOfWaitFailure(taken.error);
        }
        if (static_cast<std::size_t>(taken.bytes) != size) continue;  // never half a record
        atLoopPoint(EventLoopPoint::beforeHandler);
        if (shared.interface == LineInterface::v2) {
            shared.handler(decodeV2Record(std::span<const std::byte, v2Size>(record, v2Size)));
        } else {
            shared.handler(decodeV1Record(std::span<const std::byte, v1Size>(record, v1Size), shared.lineOffset));
        }
    }
}

void* runEventThread(void* argument) {
    const auto& shared = *static_cast<const EventThread::Shared*>(argument);
    StopWindow window;
    window.stopping = &shared.stopping;
    if (sigsetjmp(window.exit, 0) != 0) {
        stopWindow = nullptr;
        return nullptr;  // stopped while waiting for a record
    }
    stopWindow = &window;
    deliverRecords(shared, window);
    stopWindow = nullptr;
    return nullptr;
}

// For every thread of the process; the handler acts only on a thread whose
// window is open. Without SA_RESTART: a call that the signal interrupts
// returns EINTR and is made again by its caller, and a runtime that runs
// handlers only between calls (ThreadSanitizer's) still gets to run this
// one instead of the read going back to sleep.
int installWakeHandler() { return setSignalHandler(wakeSignal, onWakeSignal); }

}  // namespace

EventThread::EventThread(HeapArray<std::byte> memory, Shared* shared)
    : memory_(std::move(memory)), shared_(shared) {}
EventThread::EventThread(EventThread&& other) noexcept
    : memory_(std::move(other.memory_)), shared_(std::exchange(other.shared_, nullptr)) {}
EventThread::~EventThread() { stop(); }

Result<EventThread, int> EventThread::start(int lineFd, LineInterface interface,
                                            std::int32_t lineOffset, EdgeHandler handler) {
    // One mapping holds the thread's guard page, its stack and, where the
    // stack begins, what it shares with its owner, so that the C library
    // maps nothing for the thread: the owner unmaps it all after the join.
    // A C library may ask for more stack than the frames need (glibc on
    // aarch64: 128 KiB); musl asks for 2 KiB.
    const std::size_t page = pageSize();
    const std::size_t stackSize =
        std::max(eventThreadStack - sharedRoom, static_cast<std::size_t>(PTHREAD_STACK_MIN));
    HeapArray<std::byte> memory;
    if (!memory.allocate(page + stackSize + sharedRoom)) return ENOMEM;
    std::byte* const stack = memory.data() + page;
    Shared* const shared = ::new (stack + stackSize) Shared();
    shared->lineFd = lineFd;
    shared->interface = interface;
    shared->lineOffset = lineOffset;
    shared->handler = handler;

    if (const int error = installWakeHandler()) return error;
    // A stack that overflows faults on the guard instead of writing below.
    if (::mprotect(memory.data(), page, PROT_NONE) != 0) return errno;

    pthread_attr_t attributes;
    if (const int error = ::pthread_attr_init(&attributes)) return error;
    int error = ::pthread_attr_setstack(&attributes, stack, stackSize);
    if (error == 0) error = ::pthread_create(&shared->thread, &attributes, runEventThread, shared);
    ::pthread_attr_destroy(&attributes);
    if (error != 0) return error;
    return EventThread(std::move(memory), shared);
}

void EventThread::stop() {
    if (shared_ == nullptr) return;
    // A thread that waits for a record ends at once; a handler call that
    // runs finishes, and the thread then ends at its next wait. A thread
    // that has already ended is only joined. The signal is sent after the
    // stop is asked for (see takeRecord).
    shared_->stopping.set();
    ::pthread_kill(shared_->thread, wakeSignal);
    ::pthread_join(shared_->thread, nullptr);
    shared_ = nullptr;
    memory_ = HeapArray<std::byte>();  // the thread's stack, now unused
}

}  // namespace linewatch
