// What a line request asks for, given as a list of settings, and its
// translation into the kernel's request structures (both interface versions).
#pragma once

#include <linux/gpio.h>

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <variant>

#include "edge_event.hpp"
#include "fixed_text.hpp"

namespace linewatch {

struct PullUpBias {};
struct BothEdgesDetection {};  // detecting edges also makes the line an input
struct EventHandlerSetting {
    EdgeHandler handler;
};
using LineSetting = std::variant<PullUpBias, BothEdgesDetection, EventHandlerSetting>;

constexpr LineSetting withPullUp() { return PullUpBias{}; }
constexpr LineSetting withBothEdges() { return BothEdgesDetection{}; }
constexpr LineSetting withEventHandler(EdgeHandler handler) { return EventHandlerSetting{handler}; }

// Each setting sets its own property, so their order does not matter.
struct LineConfig {
    bool pullUp = false;
    bool bothEdges = false;
    EdgeHandler handler = nullptr;
};
LineConfig lineConfigFrom(std::initializer_list<LineSetting> settings);

// "<word>-<pid>", cut to the 31 bytes that the kernel's label field holds
// with its terminating zero.
using ConsumerLabel = FixedText<GPIO_MAX_NAME_SIZE - 1>;
ConsumerLabel consumerLabel(std::int64_t processId);

gpio_v2_line_request v2LineRequest(const LineConfig& config, std::uint32_t offset,
                                   std::string_view label);
gpioevent_request v1EventRequest(const LineConfig& config, std::uint32_t offset,
                                 std::string_view label);

}  // namespace linewatch
