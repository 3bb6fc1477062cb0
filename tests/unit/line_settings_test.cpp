/*
 * Checks how a list of settings becomes one LineConfig, and how that config, an offset and a
 * consumer label fill the kernel's v2 and v1 request structs. The structs are only built and
 * compared, never passed to the kernel.
 */
#include "line_settings.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace linewatch {
namespace {

void ignoreEdge(EdgeEvent) {}

TEST(LineSettings, OrderOfSettingsDoesNotMatter) {
    for (const LineConfig& config : {lineConfigFrom({withPullUp(), withBothEdges(), withEventHandler(ignoreEdge)}),
                                     lineConfigFrom({withEventHandler(ignoreEdge), withBothEdges(), withPullUp()})}) {
        EXPECT_TRUE(config.pullUp);
        EXPECT_TRUE(config.bothEdges);
        EXPECT_EQ(config.handler, &ignoreEdge);
    }
}

TEST(LineSettings, V2RequestForPullUpAndBothEdges) {
    const LineConfig config = lineConfigFrom({withPullUp(), withBothEdges(), withEventHandler(ignoreEdge)});
    const gpio_v2_line_request request = v2LineRequest(config, 17, "linewatch-42");
    EXPECT_EQ(request.num_lines, 1u);
    EXPECT_EQ(request.offsets[0], 17u);
    // Input 0x4, rising edge 0x10, falling edge 0x20 and pull-up 0x100 add up to 0x134.
    EXPECT_EQ(request.config.flags, 0x134u);
    EXPECT_EQ(request.config.num_attrs, 0u);
    // Zero leaves the size of the event buffer to the kernel.
    EXPECT_EQ(request.event_buffer_size, 0u);
    EXPECT_STREQ(request.consumer, "linewatch-42");
}

TEST(LineSettings, V1RequestForPullUpAndBothEdges) {
    const LineConfig config = lineConfigFrom({withPullUp(), withBothEdges(), withEventHandler(ignoreEdge)});
    const gpioevent_request request = v1EventRequest(config, 17, "linewatch-42");
    EXPECT_EQ(request.lineoffset, 17u);
    // In v1 the bias and the edges sit in separate words: input 0x1 with pull-up 0x20 here, rising
    // 0x1 with falling 0x2 in eventflags.
    EXPECT_EQ(request.handleflags, 0x21u);
    EXPECT_EQ(request.eventflags, 0x3u);
    EXPECT_STREQ(request.consumer_label, "linewatch-42");
}

TEST(LineSettings, ConsumerLabel) {
    EXPECT_EQ(consumerLabel(4321).view(), "linewatch-4321");
    EXPECT_EQ(consumerLabel(4194304).view(), "linewatch-4194304");
}

// However long a label, the kernel's field keeps its terminating zero.
TEST(LineSettings, OverlongLabelLeavesTheFieldTerminated) {
    // The field holds 32 bytes, so 31 of the 40 characters fit before the zero; without that zero,
    // strlen would run on past the field.
    const std::string label(40, 'x');
    const gpio_v2_line_request request = v2LineRequest({}, 17, label);
    EXPECT_EQ(std::strlen(request.consumer), GPIO_MAX_NAME_SIZE - 1);
    const gpioevent_request v1 = v1EventRequest({}, 17, label);
    EXPECT_EQ(std::strlen(v1.consumer_label), GPIO_MAX_NAME_SIZE - 1);
}

}  // namespace
}  // namespace linewatch
