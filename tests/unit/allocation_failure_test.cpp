// Each of the program's allocations failing alone, the others succeeding:
// the heap's test hook counts them and fails the one chosen. A zone whose
// buffers cannot be had is UTC, and an event thread whose state cannot be
// had is refused with ENOMEM; nothing crashes, and nothing is half made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "child_process.hpp"
#include "event_thread.hpp"
#include "heap_storage.hpp"
#include "local_zone.hpp"
#include "unique_fd.hpp"

namespace linewatch {
namespace {

int allocations = 0;
int failing = 0;  // the allocation that fails, counted from 1; 0: none

bool allowAllocation() { return ++allocations != failing; }

void ignoreEdge(EdgeEvent) {}

constexpr std::int64_t summer2025 = 1'750'000'000;  // Berlin at +02:00

struct Outcome {
    bool zoneLoaded = false;  // the zone's summer offset, not UTC's
    int startError = 0;       // the event thread's
};

// The program's allocations in the order it makes them: the zone at the
// first report, then (here) the event thread's state.
Outcome loadAndStart() {
    allocations = 0;
    allocationSeam = allowAllocation;
    Outcome outcome;
    const Zone zone = loadZone("Europe/Berlin", defaultZoneDirectories, defaultLocaltimePath);
    outcome.zoneLoaded = zone.offsetAt(summer2025) == 7200;
    int ends[2];
    if (::pipe(ends) != 0) return outcome;
    const UniqueFd reader(ends[0]);
    const UniqueFd writer(ends[1]);
    auto events = EventThread::start(reader.get(), LineInterface::v2, 17, ignoreEdge);
    outcome.startError = events.ok() ? 0 : events.error();
    if (events.ok()) events.value().stop();
    allocationSeam = nullptr;
    return outcome;
}

TEST(AllocationFailure, EachAllocationFailingAloneEndsInItsOwnRefusal) {
    const Outcome whole = loadAndStart();
    ASSERT_TRUE(whole.zoneLoaded) << "no Europe/Berlin in the zone directories (scripts/build.sh installs tzdata)";
    ASSERT_EQ(whole.startError, 0);
    const int count = allocations;
    ASSERT_GE(count, 2) << "the zone's buffers and the event thread's state";

    for (int chosen = 1; chosen <= count; ++chosen) {
        const bool threadsOwn = chosen == count;
        const testing::ChildEnd end = testing::runInChild([chosen] {
            failing = chosen;
            const Outcome outcome = loadAndStart();
            return (outcome.zoneLoaded ? 1 : 0) | (outcome.startError == ENOMEM ? 2 : 0) |
                   (outcome.startError != 0 && outcome.startError != ENOMEM ? 4 : 0);
        });
        ASSERT_TRUE(end.finished && WIFEXITED(end.status)) << "allocation " << chosen << ": wait status " << end.status;
        const int result = WEXITSTATUS(end.status);
        EXPECT_EQ((result & 1) != 0, threadsOwn) << "allocation " << chosen << " of " << count << ": the zone";
        EXPECT_EQ((result & 2) != 0, threadsOwn) << "allocation " << chosen << " of " << count << ": the thread";
        EXPECT_EQ(result & 4, 0) << "allocation " << chosen << ": another error";
    }
}

}  // namespace
}  // namespace linewatch
