#include "edge_report.hpp"

#include "field_width.hpp"

namespace linewatch {

std::string_view edgeField(std::int32_t kind) {
    return kind == fallingEdge ? "falling" : "rising ";
}

namespace {

// The line up to its wall-clock text.
void appendEdge(EdgeReportLine& line, const EdgeEvent& event) {
    line.append("event:");
    // Only the request-wide number decides: version 1 of the kernel's
    // interface never numbers its events, so it always gets the short form.
    if (event.sequence != 0) {
        line.append(" #");
        line.appendUnsigned(event.sequence);
        line.append('(');
        line.appendUnsigned(event.lineSequence);
        line.append(')');
    }
    appendRightAligned(line, event.offset, 3);
    line.append(' ');
    line.append(edgeField(event.kind));
    line.append(' ');
}

}  // namespace

EdgeReportLine edgeReport(const EdgeEvent& event, WallClockReading now, std::int32_t offsetSeconds, KeptDay& day) {
    EdgeReportLine line;
    appendEdge(line, event);
    appendWallClockText(line, now, offsetSeconds, day);
    line.append(" (");
    appendSpanText(line, event.timestamp);
    line.append(")\n");
    return line;
}

}  // namespace linewatch
