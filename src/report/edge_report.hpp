// The line printed for one edge.
#pragma once

#include <string_view>

#include "edge_event.hpp"
#include "fixed_text.hpp"
#include "span_text.hpp"
#include "wall_clock_reading.hpp"
#include "wall_clock_text.hpp"

namespace linewatch {

// Longest line: two 10-digit sequence numbers, an 11-character offset, a
// wall-clock text of up to 48 bytes and a span text of up to 25; 127 bytes
// in all.
using EdgeReportLine = FixedText<192>;

// The edge's name in its field of seven ("%-7s"): "falling" for a falling
// edge, "rising " for anything else the kernel sends.
std::string_view edgeField(std::int32_t kind);

// The whole report of an edge seen at the wall-clock reading now, in the
// long form with the kernel's sequence numbers, when it gives them:
//   event: #12(7) 17 falling 2020-03-01T12:34:56.123456789+01:00 (2h0m0.000001s)
// otherwise in the short form:
//   event: 17 rising  2020-03-01T12:34:56.5+01:00 (1h2m3.456789012s)
// The wall-clock text is at the given UTC offset (the local zone's at that
// moment), the span text that of the kernel's timestamp, both rendered in
// the line itself; the local day of the last report is kept in `day`, one
// for reports made one after another.
EdgeReportLine edgeReport(const EdgeEvent& event, WallClockReading now, std::int32_t offsetSeconds, KeptDay& day);

}  // namespace linewatch
