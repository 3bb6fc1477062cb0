// linewatch: watch GPIO line 17 of gpiochip0 for one minute and print a line
// for every rising or falling edge the kernel reports.
#include <cerrno>
#include <cstdint>
#include <string_view>

#include "console.hpp"
#include "edge_report.hpp"
#include "line_request.hpp"
#include "local_zone.hpp"
#include "monotonic_sleep.hpp"
#include "process_setup.hpp"
#include "wall_clock.hpp"

using namespace linewatch;

namespace {

constexpr std::string_view chipName = "gpiochip0";
constexpr std::int32_t watchedOffset = 17;
// Test builds may shorten the watch to stress request and release; the
// program itself always watches for one minute.
#ifndef LINEWATCH_TEST_WATCH_SPAN
constexpr std::int64_t watchSpan = 60'000'000'000;  // nanoseconds
#else
constexpr std::int64_t watchSpan = LINEWATCH_TEST_WATCH_SPAN;
#endif
constexpr int statusRefused = 1;

// Not inlined: its texts can be as long as a path, and a watch should not
// carry them on its stack.
[[gnu::noinline]] void reportRefusal(const RequestError& error) {
    FixedText<RequestErrorText::capacity + 32> message;
    message.append("RequestLine returned error: ");
    message.append(refusalText(error, chipName).view());
    message.append('\n');
    printMessage(message.view());
    // A kernel without pull-up support answers a bare EINVAL.
    if (error.isSystemError(EINVAL)) {
        printMessage("Note that the WithPullUp option requires kernel V5.5 or later - check your kernel version.\n");
    }
}

void announceWatch() {
    FixedText<32> line;
    line.append("Watching Pin ");
    line.appendSigned(watchedOffset);
    line.append("...\n");
    printMessage(line.view());
}

}  // namespace

// Runs on the line's event thread, once per edge, in the kernel's order.
// The local zone is loaded at the first report, not at start-up: edges may
// come as soon as the line is granted.
void eventHandler(EdgeEvent event) {
    const WallClockReading now = readWallClock();  // first, so it is the moment of the report
    // Only this thread reports, one edge after another.
    static KeptDay reportedDay;
    printMessage(edgeReport(event, now, localOffsetAt(now.seconds), reportedDay).view());
}

int main() {
    prepareProcess();
    prepareWallClock();

    auto request = requestLine(chipName, watchedOffset,
                               {withPullUp(), withBothEdges(), withEventHandler(eventHandler)});
    if (!request.ok()) {
        reportRefusal(request.error());
        return statusRefused;
    }
    // From here the line is ours; it is released when main returns.
    announceWatch();
    if (const int error = sleepMonotonic(watchSpan); error != 0) {
        reportInternalFailure("the watch's sleep", error);
        return statusInternalFailure;  // the line is released all the same
    }
    printMessage("exiting...\n");
    return 0;
}
