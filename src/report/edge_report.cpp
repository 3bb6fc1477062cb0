#include "edge_report.hpp"

#include "field_width.hpp"
#include "text_cursor.hpp"

namespace linewatch {

using namespace std::string_view_literals;

std::string_view edgeField(std::int32_t kind) {
    return kind == fallingEdge ? "falling"sv : "rising "sv;
}

namespace {

// "event: #4294967295(4294967295)-2147483648 falling " before the
// wall-clock text, " (" and ")\n" around the span text.
constexpr std::size_t edgeReportMaxLength = 50 + wallClockTextMaxLength + 2 + spanTextMaxLength + 2;
static_assert(edgeReportMaxLength <= EdgeReportLine::capacity);

// The line up to its wall-clock text.
char* putEdge(char* at, const EdgeEvent& event) {
    at = putText(at, "event:"sv);
    // Only the request-wide number decides: version 1 of the kernel's
    // interface never numbers its events, so it always gets the short form.
    if (event.sequence != 0) {
        at = putText(at, " #"sv);
        at = putUnsigned(at, event.sequence);
        *at++ = '(';
        at = putUnsigned(at, event.lineSequence);
        *at++ = ')';
    }
    at = putRightAligned(at, event.offset, 3);
    *at++ = ' ';
    at = putText(at, edgeField(event.kind));
    *at++ = ' ';
    return at;
}

}  // namespace

EdgeReportLine edgeReport(const EdgeEvent& event, WallClockReading now, std::int32_t offsetSeconds, KeptDay& day) {
    EdgeReportLine line;
    line.appendPut<edgeReportMaxLength>([&](char* at) {
        at = putWallClockText(putEdge(at, event), now, offsetSeconds, day);
        at = putText(at, " ("sv);
        at = putSpanText(at, event.timestamp);
        return putText(at, ")\n"sv);
    });
    return line;
}

}  // namespace linewatch
