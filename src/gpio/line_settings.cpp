/*
 * Turns a caller's settings into one LineConfig, and that into the request structure of either
 * kernel line interface. requestLine builds the config and the label first, then hands both to the
 * builder for the interface the chip answered to. The builders only fill structures; the ioctl and
 * its errors stay with the caller.
 */
#include "line_settings.hpp"

#include <algorithm>

namespace linewatch {
namespace {

constexpr std::string_view consumerWord = "linewatch";

// Copies the label into a zeroed kernel field, leaving room for the zero.
template <std::size_t N>
void copyLabel(char (&field)[N], std::string_view label) {
    std::fill(field, field + N, '\0');
    // memcpy, not std::copy_n's memmove: the two never overlap, and the
    // executable carries memcpy already.
    std::char_traits<char>::copy(field, label.data(), std::min(label.size(), N - 1));
}

}  // namespace

LineConfig lineConfigFrom(std::initializer_list<LineSetting> settings) {
    LineConfig config;
    // Order and duplicates do not matter for the two flags, which are only ever switched on; of
    // several handlers the last one wins.
    for (const LineSetting& setting : settings) {
        if (std::holds_alternative<PullUpBias>(setting)) config.pullUp = true;
        if (std::holds_alternative<BothEdgesDetection>(setting)) config.bothEdges = true;
        if (const auto* handler = std::get_if<EventHandlerSetting>(&setting)) config.handler = handler->handler;
    }
    return config;
}

// Process id 1234 gives "linewatch-1234".
ConsumerLabel consumerLabel(std::int64_t processId) {
    ConsumerLabel label;
    label.append(consumerWord);
    label.append('-');
    label.appendSigned(processId);
    return label;
}

gpio_v2_line_request v2LineRequest(const LineConfig& config, std::uint32_t offset,
                                   std::string_view label) {
    // Zeroed throughout, because the kernel refuses a v2 request whose padding is not zero.
    gpio_v2_line_request request{};
    request.offsets[0] = offset;
    request.num_lines = 1;
    copyLabel(request.consumer, label);
    // No attributes, the kernel's default event clock and queue length.
    std::uint64_t flags = GPIO_V2_LINE_FLAG_INPUT;
    if (config.bothEdges) flags |= GPIO_V2_LINE_FLAG_EDGE_RISING | GPIO_V2_LINE_FLAG_EDGE_FALLING;
    if (config.pullUp) flags |= GPIO_V2_LINE_FLAG_BIAS_PULL_UP;
    request.config.flags = flags;
    return request;
}

gpioevent_request v1EventRequest(const LineConfig& config, std::uint32_t offset,
                                 std::string_view label) {
    gpioevent_request request{};
    request.lineoffset = offset;
    request.handleflags = GPIOHANDLE_REQUEST_INPUT;
    if (config.pullUp) request.handleflags |= GPIOHANDLE_REQUEST_BIAS_PULL_UP;
    // Edges have a field of their own here, apart from the handle flags; left at 0 it asks for
    // none.
    if (config.bothEdges) request.eventflags = GPIOEVENT_REQUEST_BOTH_EDGES;
    copyLabel(request.consumer_label, label);
    return request;
}

}  // namespace linewatch
