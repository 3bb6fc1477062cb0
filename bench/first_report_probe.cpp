// first-report-probe PARTS [pipe]: what linewatch's first edge report costs
// the event thread, after a chosen preparation, beside a later report.
//
// It does what linewatch's main does up to the first report: the process
// set-up, then the parts of the preparation named in PARTS, then the line
// request with the same handler. PARTS is "none" or a comma-separated list
// of:
//   arena  one malloc arena for the whole process, as linewatch has it
//          (useOneMallocArena)
//   lines  made-up report lines in every form, rendered once with fixed
//          offsets and thrown away (the zone is not read); linewatch once
//          did this too, and dropped it when these figures showed that it
//          saved the first report neither an instruction nor a page fault
// Without "pipe" it requests line 17 of gpiochip0 and waits for two edges;
// with it, edge records come from a pipe of its own, through the same event
// thread, so that it runs where there is no GPIO chip (under callgrind, say).
//
// After the second report it prints on standard error, for each report,
// the minor and major page faults of the event thread while it ran
// (getrusage(RUSAGE_THREAD)):
//   first minflt=N majflt=N later minflt=N majflt=N
// The preparation and each report run inside functions of their own,
// prepare, firstReport and laterReport, so that callgrind
// (callgrind_annotate --inclusive=yes) can count their instructions.
#include <linux/gpio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "console.hpp"
#include "edge_report.hpp"
#include "event_thread.hpp"
#include "line_request.hpp"
#include "malloc_arena.hpp"
#include "monotonic_sleep.hpp"
#include "process_setup.hpp"
#include "span_text.hpp"
#include "unique_fd.hpp"
#include "wall_clock.hpp"
#include "wall_clock_text.hpp"

using namespace linewatch;

namespace {

struct Faults {
    long minor = 0;
    long major = 0;
};

Faults threadFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return {usage.ru_minflt, usage.ru_majflt};
}

// linewatch's event handler, word for word.
void report(EdgeEvent event) {
    const WallClockReading now = readWallClock();
    printMessage(localEdgeReport(event, now).view());
}

// noipa: two functions that callgrind can tell apart, never merged.
[[gnu::noipa]] void firstReport(EdgeEvent event) {
    report(event);
}
[[gnu::noipa]] void laterReport(EdgeEvent event) {
    report(event);
}

Faults costs[2];
std::atomic<int> reports{0};

void handler(EdgeEvent event) {
    const int done = reports.load(std::memory_order_acquire);
    const Faults before = threadFaults();
    if (done == 0) {
        firstReport(event);
    } else {
        laterReport(event);
    }
    const Faults after = threadFaults();
    if (done < 2) costs[done] = {after.minor - before.minor, after.major - before.major};
    reports.store(done + 1, std::memory_order_release);
}

void renderMadeUpLines() {
    // Both line forms, both kinds of zone suffix and the span's units.
    const WallClockReading now = readWallClock();
    const EdgeEvent edges[] = {{17, 3'723'456'789'012, risingEdge, 1, 1}, {17, 1'500'000, fallingEdge, 0, 0},
                               {17, 1'500, fallingEdge, 0, 0}, {17, 999, risingEdge, 0, 0}};
    for (const EdgeEvent& edge : edges) {
        for (const std::int32_t offset : {0, 3600}) {
            (void)edgeReportLine(edge, wallClockText(now, offset).view(), spanText(edge.timestamp).view());
        }
    }
}

// The preparation, in a function of its own for callgrind too.
[[gnu::noipa]] void prepare(bool arena, bool lines) {
    if (arena) useOneMallocArena();
    if (lines) renderMadeUpLines();
}

// Waits up to ten minutes (only a missing edge takes that long) until
// `count` reports are done.
bool awaitReports(int count) {
    for (int i = 0; i < 60'000; ++i) {
        if (reports.load(std::memory_order_acquire) >= count) return true;
        sleepMonotonic(10'000'000);
    }
    return false;
}

void sendRecord(int fd, std::uint32_t sequence) {
    gpio_v2_line_event record{};
    record.timestamp_ns = 183'656'150'896 + sequence * 1'712'301ull;
    record.id = sequence % 2 == 1 ? GPIO_V2_LINE_EVENT_FALLING_EDGE : GPIO_V2_LINE_EVENT_RISING_EDGE;
    record.offset = 17;
    record.seqno = sequence;
    record.line_seqno = sequence;
    if (::write(fd, &record, sizeof record) != static_cast<ssize_t>(sizeof record)) std::perror("write");
}

int usage() {
    std::fprintf(stderr, "usage: first-report-probe none|arena|lines|arena,lines [pipe]\n");
    return 125;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) return usage();
    const std::string_view parts = argv[1];
    const bool arena = parts == "arena" || parts == "arena,lines" || parts == "lines,arena";
    const bool lines = parts == "lines" || parts == "arena,lines" || parts == "lines,arena";
    if (!arena && !lines && parts != "none") return usage();
    const bool fromPipe = argc == 3 && std::string_view(argv[2]) == "pipe";
    if (argc == 3 && !fromPipe) return usage();

    prepareProcess();
    prepare(arena, lines);

    bool reported = false;
    if (fromPipe) {
        int ends[2];
        if (::pipe(ends) != 0) return 1;
        const UniqueFd reading(ends[0]);
        const UniqueFd writing(ends[1]);
        auto events = EventThread::start(reading.get(), LineInterface::v2, 17, handler);
        if (!events.ok()) return 1;
        printMessage("Watching Pin 17...\n");
        sendRecord(writing.get(), 1);
        reported = awaitReports(1);
        if (reported) {
            sendRecord(writing.get(), 2);
            reported = awaitReports(2);
        }
    } else {
        auto request = requestLine("gpiochip0", 17, {withPullUp(), withBothEdges(), withEventHandler(handler)});
        if (!request.ok()) {
            std::fprintf(stderr, "first-report-probe: %s\n", request.error().text().c_str());
            return 1;
        }
        printMessage("Watching Pin 17...\n");
        reported = awaitReports(2);
    }
    if (!reported) {
        std::fprintf(stderr, "first-report-probe: no two edges came\n");
        return 1;
    }
    std::fprintf(stderr, "first minflt=%ld majflt=%ld later minflt=%ld majflt=%ld\n", costs[0].minor,
                 costs[0].major, costs[1].minor, costs[1].major);
    return 0;
}
