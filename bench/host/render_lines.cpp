// render-lines COUNT [PART [SECONDS]]: renders COUNT edge report lines with
// linewatch's own report function, from made-up readings, so callgrind can
// count the instructions one line costs. PART picks what is rendered:
//   all   the wall-clock text, the span text and the line (the default)
//   wall  only the wall-clock text in the local zone
//   span  only the span text
//   line  only the line, from texts rendered once beforehand
// SECONDS (since the epoch) is the first reading, by default a summer
// afternoon of 2026; a moment past the last transition of a zone file shows
// what its footer rule costs. The zone comes from TZ, as in linewatch.
// Prints a checksum so that no call can be left out.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "edge_report.hpp"
#include "span_text.hpp"
#include "wall_clock_text.hpp"

using namespace linewatch;

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: render-lines COUNT [all|wall|span|line [SECONDS]]\n");
        return 125;
    }
    const long count = std::strtol(argv[1], nullptr, 10);
    const char* part = argc >= 3 ? argv[2] : "all";
    const bool wall = std::strcmp(part, "all") == 0 || std::strcmp(part, "wall") == 0;
    const bool span = std::strcmp(part, "all") == 0 || std::strcmp(part, "span") == 0;
    const bool line = std::strcmp(part, "all") == 0 || std::strcmp(part, "line") == 0;

    // By default a summer afternoon; an uptime of a few minutes, edges about
    // 1.7 ms apart.
    const std::int64_t seconds = argc == 4 ? std::strtoll(argv[3], nullptr, 10) : 1'782'900'000;
    WallClockReading reading{seconds, 123'456'789};
    std::int64_t timestamp = 183'656'150'896;
    EdgeEvent event{17, timestamp, fallingEdge, 1, 1};
    const WallClockText fixedWall = localWallClockText(reading);
    const SpanText fixedSpan = spanText(timestamp);

    std::uint64_t checksum = 0;
    for (long i = 0; i < count; ++i) {
        reading.nanoseconds += 1'712'345;
        if (reading.nanoseconds >= 1'000'000'000) {
            reading.nanoseconds -= 1'000'000'000;
            ++reading.seconds;
        }
        timestamp += 1'712'301;
        event.timestamp = timestamp;
        event.kind = i % 2 == 0 ? fallingEdge : risingEdge;
        event.sequence = static_cast<std::uint32_t>(i + 1);
        event.lineSequence = event.sequence;
        if (wall && span && line) {
            // The whole report, exactly as linewatch's event handler makes it.
            checksum += localEdgeReport(event, reading).size();
            continue;
        }
        const WallClockText wallText = wall ? localWallClockText(reading) : fixedWall;
        const SpanText spanTextNow = span ? spanText(timestamp) : fixedSpan;
        checksum += wallText.size() + spanTextNow.size();
        if (line) checksum += edgeReportLine(event, wallText.view(), spanTextNow.view()).size();
    }
    std::printf("%ld lines, checksum %llu\n", count, static_cast<unsigned long long>(checksum));
    return 0;
}
