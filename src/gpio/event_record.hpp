// Edge records as the kernel's GPIO character device delivers them.
#pragma once

#include <linux/gpio.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "edge_event.hpp"

namespace linewatch {

enum class LineInterface { v1, v2 };

// Bytes of one record; a read of any other length is not a record.
constexpr std::size_t recordSize(LineInterface interface) {
    return interface == LineInterface::v2 ? sizeof(gpio_v2_line_event) : sizeof(gpioevent_data);
}

static_assert(sizeof(gpio_v2_line_event) == 48 && sizeof(gpioevent_data) == 16,
              "the kernel's record layouts are fixed by its ABI");

// A record of struct gpio_v2_line_event, in host byte order.
EdgeEvent decodeV2Record(std::span<const std::byte, sizeof(gpio_v2_line_event)> record);

// A record of struct gpioevent_data. It names no line, so the offset is
// that of the line whose descriptor gave it; it carries no sequence numbers.
EdgeEvent decodeV1Record(std::span<const std::byte, sizeof(gpioevent_data)> record,
                         std::int32_t lineOffset);

}  // namespace linewatch
