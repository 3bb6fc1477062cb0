// A device's number, as the kernel gives it in two halves, and the
// "major:minor" text that sysfs shows for a device.
#pragma once

#include <cstdint>

#include "fixed_text.hpp"

namespace linewatch {

struct DeviceNumber {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
};

using DeviceNumberText = FixedText<24>;

// "major:minor", as in /sys/bus/gpio/devices/<chip>/dev without its line feed.
inline DeviceNumberText deviceNumberText(DeviceNumber number) {
    DeviceNumberText text;
    text.appendUnsigned(number.major);
    text.append(':');
    text.appendUnsigned(number.minor);
    return text;
}

}  // namespace linewatch
