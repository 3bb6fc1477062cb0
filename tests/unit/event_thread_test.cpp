#include "event_thread.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "process_setup.hpp"
#include "seccomp_filter.hpp"
#include "test_thread.hpp"
#include "unique_fd.hpp"

namespace linewatch {
namespace {

// The thread reads whatever descriptor it is given; a pipe carrying records
// in the kernel's layout stands in for a line here.
std::mutex seenLock;
std::vector<EdgeEvent> seen;
std::atomic<bool> released{false};
std::atomic<int> callsAfterRelease{0};

// Waits until done() holds, or a minute has passed: long enough that only
// a thread that never gets there fails, however busy the host is.
template <typename Done>
void waitUntil(Done done) {
    const auto deadline = testing::steadyNow() + std::chrono::minutes(1);
    while (!done() && testing::steadyNow() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::size_t seenCount() {
    const std::lock_guard<std::mutex> hold(seenLock);
    return seen.size();
}

void recordEdge(EdgeEvent event) {
    if (released.load()) ++callsAfterRelease;
    const std::lock_guard<std::mutex> hold(seenLock);
    seen.push_back(event);
}

class EventThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        line_ = UniqueFd(ends[0]);
        kernel_ = UniqueFd(ends[1]);
        seen.clear();
        released = false;
        callsAfterRelease = 0;
    }

    void queueV2(std::uint32_t seqno) {
        gpio_v2_line_event record{};
        record.timestamp_ns = 1000ull * seqno;
        record.id = seqno % 2 ? GPIO_V2_LINE_EVENT_RISING_EDGE : GPIO_V2_LINE_EVENT_FALLING_EDGE;
        record.offset = 17;
        record.seqno = seqno;
        record.line_seqno = seqno;
        ASSERT_EQ(::write(kernel_.get(), &record, sizeof record), static_cast<ssize_t>(sizeof record));
    }

    void waitForCount(std::size_t count) {
        waitUntil([&] { return seenCount() >= count; });
    }

    UniqueFd line_;
    UniqueFd kernel_;
};

TEST_F(EventThreadTest, DeliversEveryRecordInOrder) {
    for (std::uint32_t i = 1; i <= 3; ++i) queueV2(i);  // queued before the start
    auto events = EventThread::start(line_.get(), LineInterface::v2, 17, recordEdge);
    ASSERT_TRUE(events.ok());
    for (std::uint32_t i = 4; i <= 100; ++i) queueV2(i);
    waitForCount(100);
    events.value().stop();
    ASSERT_EQ(seen.size(), 100u);
    for (std::uint32_t i = 0; i < 100; ++i) {
        EXPECT_EQ(seen[i].sequence, i + 1);
        EXPECT_EQ(seen[i].timestamp, 1000 * (i + 1));
        EXPECT_EQ(seen[i].kind, (i + 1) % 2 ? risingEdge : fallingEdge);
    }
}

TEST_F(EventThreadTest, V1RecordsCarryTheLinesOffset) {
    gpioevent_data record{};
    record.timestamp = 5;
    record.id = GPIOEVENT_EVENT_FALLING_EDGE;
    ASSERT_EQ(::write(kernel_.get(), &record, sizeof record), 16);
    auto events = EventThread::start(line_.get(), LineInterface::v1, 17, recordEdge);
    ASSERT_TRUE(events.ok());
    waitForCount(1);
    events.value().stop();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].offset, 17);
    EXPECT_EQ(seen[0].kind, fallingEdge);
    EXPECT_EQ(seen[0].sequence, 0u);
}

// Stopping while records pour in: no call may begin after stop returns.
TEST_F(EventThreadTest, NoCallAfterStopWhileRecordsPourIn) {
    ::fcntl(kernel_.get(), F_SETFL, O_NONBLOCK);
    for (int cycle = 0; cycle < 200; ++cycle) {
        released = false;
        std::atomic<bool> streaming{true};
        testing::Thread kernel([&] {
            gpio_v2_line_event record{};
            record.seqno = 1;
            while (streaming.load()) (void)!::write(kernel_.get(), &record, sizeof record);
        });
        auto events = EventThread::start(line_.get(), LineInterface::v2, 17, recordEdge);
        ASSERT_TRUE(events.ok());
        std::this_thread::sleep_for(std::chrono::microseconds(cycle % 7 * 50));
        events.value().stop();
        released = true;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        streaming = false;
        kernel.join();
        // Empty the pipe for the next cycle without waiting; the next
        // thread puts the line back into blocking mode when it finds none.
        ::fcntl(line_.get(), F_SETFL, O_NONBLOCK);
        char drain[4096];
        while (::read(line_.get(), drain, sizeof drain) > 0) {
        }
    }
    EXPECT_EQ(callsAfterRelease.load(), 0);
}

// CPU time of the whole process (every thread), in microseconds.
std::int64_t processCpuMicroseconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1'000'000LL + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_usec;
}

// The writer going away (as a chip being removed does to a line) ends
// delivery, and the thread ends instead of spinning on the end of the
// file; stop afterwards still returns. A record queued just before the
// hang-up still arrives.
TEST_F(EventThreadTest, HangUpEndsDeliveryQuietly) {
    auto events = EventThread::start(line_.get(), LineInterface::v2, 17, recordEdge);
    ASSERT_TRUE(events.ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it wait in the kernel
    queueV2(1);
    kernel_.reset();
    waitForCount(1);
    const std::int64_t cpuBefore = processCpuMicroseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::int64_t cpuSpent = processCpuMicroseconds() - cpuBefore;
    events.value().stop();
    EXPECT_EQ(seen.size(), 1u);
    // A thread that kept reading the end of the file would burn the whole
    // 300 ms; an idle process spends next to nothing.
    EXPECT_LT(cpuSpent, 60'000) << "microseconds of CPU while nothing could come";
}

// A line descriptor handed over non-blocking still makes the thread sleep
// until a record comes: neither a spin on "try again" nor an end.
TEST_F(EventThreadTest, NonBlockingLineStillWaitsForItsRecords) {
    ::fcntl(line_.get(), F_SETFL, O_NONBLOCK);
    auto events = EventThread::start(line_.get(), LineInterface::v2, 17, recordEdge);
    ASSERT_TRUE(events.ok());
    const std::int64_t cpuBefore = processCpuMicroseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::int64_t cpuSpent = processCpuMicroseconds() - cpuBefore;
    queueV2(1);
    waitForCount(1);
    events.value().stop();
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_LT(cpuSpent, 60'000) << "microseconds of CPU while nothing came";
    EXPECT_EQ(::fcntl(line_.get(), F_GETFL) & O_NONBLOCK, 0);
}

// The threads of this process, as /proc lists them. Read with getdents
// alone, so that it works where read() is refused.
std::size_t threadCount() {
    std::size_t count = 0;
    DIR* const tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return 0;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(tasks);
    return count;
}

// A read that says the line is gone (its descriptor closed or of the wrong
// kind, its chip removed) ends delivery without a word, and the watch goes
// on to its end; any other failure ends the process with status 2. A
// seccomp filter makes the thread's read fail so: a chip cannot be removed
// here.
TEST_F(EventThreadTest, ReadFailuresThatMeanTheLineIsGoneEndDeliveryQuietly) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtimes need read() for themselves";
#endif
    constexpr int cannotFilter = 77;
    const struct {
        int error;
        int status;
    } cases[] = {
        {EBADF, 0}, {EINVAL, 0}, {ENODEV, 0}, {ENXIO, 0}, {EIO, statusInternalFailure}, {ENOMEM, statusInternalFailure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const testing::ChildEnd end = testing::runInChild([&] {
            if (!testing::refuseSystemCalls({SYS_read}, c.error)) return cannotFilter;
            auto events = EventThread::start(line_.get(), LineInterface::v2, 17, recordEdge);
            if (!events.ok()) return 10;
            // The thread ends by itself once its read has failed.
            waitUntil([] { return threadCount() == 1; });
            if (threadCount() != 1) return 11;
            events.value().stop();
            return 0;
        });
        if (end.exitedWith(cannotFilter)) GTEST_SKIP() << "no seccomp filters here";
        EXPECT_TRUE(end.exitedWith(c.status)) << "status " << end.status;
    }
}

// A handler call that is running when stop() is called finishes whole, even
// where it makes calls that could end a thread (sleeps, writes); stop()
// returns only after it.
std::atomic<bool> handlerEntered{false};
std::atomic<bool> handlerFinished{false};
std::atomic<std::int32_t> handlerSleptMicroseconds{0};  // 32 bits: ARMv5 has no 64-bit atomics
std::atomic<int> handlerOutput{-1};

void slowHandler(EdgeEvent) {
    handlerEntered = true;
    const auto start = testing::steadyNow();
    timespec pause{0, 100'000'000};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
    handlerSleptMicroseconds = static_cast<std::int32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(testing::steadyNow() - start).count());
    const char mark = 'x';
    if (::write(handlerOutput.load(), &mark, 1) == 1) handlerFinished = true;
}

TEST_F(EventThreadTest, StopLetsARunningHandlerCallFinish) {
    int output[2];
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    const UniqueFd outputRead(output[0]);
    const UniqueFd outputWrite(output[1]);
    handlerOutput = outputWrite.get();
    handlerEntered = false;
    handlerFinished = false;
    auto events = EventThread::start(line_.get(), LineInterface::v2, 17, slowHandler);
    ASSERT_TRUE(events.ok());
    queueV2(1);
    waitUntil([] { return handlerEntered.load(); });
    ASSERT_TRUE(handlerEntered);
    events.value().stop();
    EXPECT_TRUE(handlerFinished) << "stop() returned before the running call had written";
    EXPECT_GE(handlerSleptMicroseconds.load(), 100'000) << "the handler's sleep was cut short";
}

// The stop holds where no signal can be queued: a pending-signal limit of
// 0, as a user whose quota other processes have used up also has. Whether
// the thread waits for a record or runs a handler call at that moment, it
// ends and stop returns.
TEST_F(EventThreadTest, StopHoldsWithoutRoomForQueuedSignals) {
    const struct {
        const char* what;
        EdgeHandler handler;
        bool recordFirst;
    } moments[] = {
        {"waiting for a record", recordEdge, false},
        {"after a record", recordEdge, true},
        {"in a handler call", slowHandler, true},
    };
    for (const auto& moment : moments) {
        SCOPED_TRACE(moment.what);
        const testing::ChildEnd end = testing::runInChild([&] {
            const rlimit none{0, 0};
            if (::setrlimit(RLIMIT_SIGPENDING, &none) != 0) return 10;
            handlerOutput = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            handlerEntered = false;
            auto events = EventThread::start(line_.get(), LineInterface::v2, 17, moment.handler);
            if (!events.ok()) return 11;
            if (moment.recordFirst) {
                queueV2(1);
                waitUntil([] { return handlerEntered.load() || seenCount() > 0; });
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));  // waiting in its read
            }
            events.value().stop();
            return 0;
        });
        EXPECT_TRUE(end.finished) << "stop() still waiting after " << end.took.count() << " ms";
        EXPECT_TRUE(end.exitedWith(0)) << "status " << end.status;
    }
}

// A signal whose handler does not ask for restarts interrupts the thread's
// wait for a record; the wait is made again and delivery goes on.
std::atomic<int> signalsCaught{0};

void countSignal(int) { ++signalsCaught; }

TEST_F(EventThreadTest, InterruptedWaitIsMadeAgain) {
    struct sigaction catching {};
    catching.sa_handler = countSignal;  // no SA_RESTART: a blocked read fails with EINTR
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &catching, &previous), 0);
    signalsCaught = 0;
    auto events = EventThread::start(line_.get(), LineInterface::v2, 17, recordEdge);
    ASSERT_TRUE(events.ok());
    // Only the event thread, which was started before the block, can take
    // the process's signal now.
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigset_t mask;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &usr1, &mask), 0);
    for (int round = 1; round <= 3; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // waiting in its read again
        ASSERT_EQ(::kill(::getpid(), SIGUSR1), 0);
        waitUntil([&] { return signalsCaught >= round; });
    }
    queueV2(1);
    waitForCount(1);
    events.value().stop();
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(signalsCaught.load(), 3);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].sequence, 1u);
}

// A wait that fails for any other reason than a signal or a line that has
// gone ends the process with status 2 and says why on standard error. A
// directory stands in for a line whose read fails.
TEST(EventThreadDeathTest, UnexpectedWaitFailureEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const UniqueFd directory(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            auto events = EventThread::start(directory.get(), LineInterface::v2, 17, recordEdge);
            // Ended by the thread's failure; the sleep outlasts any slow host.
            if (events.ok()) std::this_thread::sleep_for(std::chrono::minutes(5));
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(2), "linewatch: EpollWait unexpected error: is a directory");
}

}  // namespace
}  // namespace linewatch
