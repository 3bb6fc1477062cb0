#include "first_report.hpp"

#include <malloc.h>

#include <cstdint>

#include "edge_report.hpp"
#include "span_text.hpp"
#include "wall_clock_text.hpp"

namespace linewatch {

void prepareFirstReport() {
    // glibc gives a thread's first allocation an arena of its own, made
    // with four system calls and fresh pages; the event thread's first one
    // comes while the first edge waits. One arena for the whole process
    // leaves that out; the two threads seldom allocate, and never at once.
    ::mallopt(M_ARENA_MAX, 1);

    // Both line forms, both kinds of zone suffix and the span's units, so
    // every branch the first report may take has run once.
    const WallClockReading now = readWallClock();
    const EdgeEvent edges[] = {{17, 3'723'456'789'012, risingEdge, 1, 1}, {17, 1'500'000, fallingEdge, 0, 0},
                               {17, 1'500, fallingEdge, 0, 0}, {17, 999, risingEdge, 0, 0}};
    for (const EdgeEvent& edge : edges) {
        for (const std::int32_t offset : {0, 3600}) {
            (void)edgeReportLine(edge, wallClockText(now, offset).view(), spanText(edge.timestamp).view());
        }
    }
}

}  // namespace linewatch
