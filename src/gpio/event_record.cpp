/*
 * Turns the raw bytes of one kernel edge record, from either interface version, into the same
 * EdgeEvent, checking no field's value.
 */
#include "event_record.hpp"

#include <cstring>

namespace linewatch {

EdgeEvent decodeV2Record(std::span<const std::byte, sizeof(gpio_v2_line_event)> record) {
    gpio_v2_line_event raw;
    // Copied, not cast, so the bytes need no alignment; the span's fixed extent matches the
    // struct's size.
    std::memcpy(&raw, record.data(), sizeof raw);
    EdgeEvent event;
    event.offset = static_cast<std::int32_t>(raw.offset);
    event.timestamp = static_cast<std::int64_t>(raw.timestamp_ns);
    event.kind = static_cast<std::int32_t>(raw.id);
    event.sequence = raw.seqno;
    event.lineSequence = raw.line_seqno;
    return event;
}

EdgeEvent decodeV1Record(std::span<const std::byte, sizeof(gpioevent_data)> record,
                         std::int32_t lineOffset) {
    gpioevent_data raw;
    std::memcpy(&raw, record.data(), sizeof raw);
    EdgeEvent event;
    event.offset = lineOffset;
    event.timestamp = static_cast<std::int64_t>(raw.timestamp);
    // Both interfaces use 1 for rising and 2 for falling, so id needs no translation.
    event.kind = static_cast<std::int32_t>(raw.id);
    return event;
}

}  // namespace linewatch
