/*
 * Checks that the bytes of a kernel edge record, in the v2 or the v1 layout, decode to the
 * expected EdgeEvent. Each test fills the kernel's own struct, flattens it with bytesOf and
 * compares the decoded fields, so no GPIO chip is needed.
 */
#include "event_record.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace linewatch {
namespace {

template <typename Record>
std::array<std::byte, sizeof(Record)> bytesOf(const Record& record) {
    // Left uninitialised, as the copy below fills it whole: both sizes are sizeof(Record).
    std::array<std::byte, sizeof(Record)> bytes;
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

TEST(EventRecord, V2RecordMapsEveryField) {
    gpio_v2_line_event raw{};
    raw.timestamp_ns = 3723456789012ull;
    raw.id = GPIO_V2_LINE_EVENT_FALLING_EDGE;
    raw.offset = 17;
    // The two sequence numbers differ, so a decoder that swapped them would fail.
    raw.seqno = 12;
    raw.line_seqno = 7;
    raw.padding[0] = 0xdeadbeef;  // reserved words are ignored
    const EdgeEvent event = decodeV2Record(bytesOf(raw));
    EXPECT_EQ(event.offset, 17);
    EXPECT_EQ(event.timestamp, 3723456789012);
    EXPECT_EQ(event.kind, fallingEdge);
    EXPECT_EQ(event.sequence, 12u);
    EXPECT_EQ(event.lineSequence, 7u);
}

// Values outside the documented ranges pass through unchanged, so the
// report shows what the kernel said.
TEST(EventRecord, V2RecordPassesOddValuesThrough) {
    gpio_v2_line_event raw{};
    raw.timestamp_ns = 0xffffffffffffffffull;
    raw.id = 3;
    raw.seqno = 0xffffffffu;
    const EdgeEvent event = decodeV2Record(bytesOf(raw));
    // 2^64 - 1 has the same 64 bits as -1, so the timestamp is neither clamped nor rejected.
    EXPECT_EQ(event.timestamp, -1);
    EXPECT_EQ(event.kind, 3);
    EXPECT_EQ(event.sequence, 0xffffffffu);
}

TEST(EventRecord, V1RecordTakesTheLinesOffsetAndHasNoSequence) {
    gpioevent_data raw{};
    raw.timestamp = 1500000000ull;
    raw.id = GPIOEVENT_EVENT_RISING_EDGE;
    // A v1 record holds only a timestamp and an id, so the caller has to supply the offset.
    const EdgeEvent event = decodeV1Record(bytesOf(raw), 17);
    EXPECT_EQ(event.offset, 17);
    EXPECT_EQ(event.timestamp, 1500000000);
    EXPECT_EQ(event.kind, risingEdge);
    EXPECT_EQ(event.sequence, 0u);
    EXPECT_EQ(event.lineSequence, 0u);
}

}  // namespace
}  // namespace linewatch
