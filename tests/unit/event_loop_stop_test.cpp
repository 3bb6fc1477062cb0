// A stop that comes at any point of the event thread's loop ends it: the
// thread is held at one point (the loop's test hook) while the stop and its
// wake signal arrive, and must then end without waiting for a record that
// never comes. A stop that lands in a gap of the loop would leave the
// program waiting after "exiting...", holding the line.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "child_process.hpp"
#include "event_loop_seam.hpp"
#include "event_thread.hpp"
#include "unique_fd.hpp"

namespace linewatch {
namespace {

EventLoopPoint heldAt = EventLoopPoint::beforeWindowOpens;
int arrived[2] = {-1, -1};  // a pipe: a byte when the thread is held at its point

// Holds the event thread at its point until the wake signal (SIGURG) has
// come there, so that the signal's handler runs at that very point: the
// signal is blocked before the thread says it has arrived, and sigsuspend
// takes it, whenever it comes.
void holdUntilWoken(EventLoopPoint point) {
    if (point != heldAt) return;
    sigset_t wake;
    sigset_t before;
    sigemptyset(&wake);
    sigaddset(&wake, SIGURG);
    ::pthread_sigmask(SIG_BLOCK, &wake, &before);
    if (::write(arrived[1], "a", 1) != 1) return;
    sigset_t waiting = before;
    sigdelset(&waiting, SIGURG);
    ::sigsuspend(&waiting);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void ignoreDelivery(EdgeEvent) {}

// In a child, which a thread that never ends would otherwise keep: 0 when
// stop returned.
int stopWhileHeldAt(EventLoopPoint point, bool recordQueued) {
    int line[2];
    if (::pipe(line) != 0 || ::pipe(arrived) != 0) return 10;
    const UniqueFd reader(line[0]);
    const UniqueFd writer(line[1]);
    heldAt = point;
    eventLoopSeam = holdUntilWoken;
    if (recordQueued) {
        gpio_v2_line_event record{};
        record.id = GPIO_V2_LINE_EVENT_RISING_EDGE;
        record.seqno = 1;
        if (::write(writer.get(), &record, sizeof record) != static_cast<ssize_t>(sizeof record)) return 11;
    }
    auto events = EventThread::start(reader.get(), LineInterface::v2, 17, ignoreDelivery);
    if (!events.ok()) return 12;
    char byte = 0;
    if (::read(arrived[0], &byte, 1) != 1) return 13;
    events.value().stop();  // the thread is held at its point meanwhile
    return 0;
}

TEST(EventLoopStop, AStopAtEveryPointOfTheLoopEndsTheThread) {
    const struct {
        const char* what;
        EventLoopPoint point;
        bool recordQueued;  // the points after a read need one to reach
    } cases[] = {
        {"before the window opens", EventLoopPoint::beforeWindowOpens, false},
        {"with the window open, before the stop is looked at", EventLoopPoint::beforeStopIsLookedAt, false},
        {"after the look, before the read", EventLoopPoint::beforeRead, false},
        {"after a record is read, the window still open", EventLoopPoint::afterRead, true},
        {"with the window shut, before the record is delivered", EventLoopPoint::beforeHandler, true},
    };
    for (const auto& c : cases) {
        // A stop takes milliseconds; a thread that missed it waits for ever.
        const testing::ChildEnd end =
            testing::runInChild([&] { return stopWhileHeldAt(c.point, c.recordQueued); }, std::chrono::seconds(30));
        EXPECT_TRUE(end.exitedWith(0)) << c.what << ": "
                                       << (end.finished ? "ended with status " : "still waiting, wait status ")
                                       << end.status;
    }
}

}  // namespace
}  // namespace linewatch
