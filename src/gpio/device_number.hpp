// Device numbers as Linux packs them, and the "major:minor" text that sysfs
// shows for a device.
#pragma once

#include <cstdint>

#include "fixed_text.hpp"

namespace linewatch {

struct DeviceNumber {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
};

// The split of glibc's gnu_dev_major/minor: the major number's low 12 bits
// sit at bits 8-19 and its high 20 at bits 44-63; the minor's low 8 bits at
// bits 0-7 and its high 24 at bits 20-43.
constexpr DeviceNumber splitDeviceNumber(std::uint64_t device) {
    return {
        static_cast<std::uint32_t>(((device >> 8) & 0xfffu) | ((device >> 32) & 0xfffff000u)),
        static_cast<std::uint32_t>((device & 0xffu) | ((device >> 12) & 0xffffff00u)),
    };
}

using DeviceNumberText = FixedText<24>;

// "major:minor", as in /sys/bus/gpio/devices/<chip>/dev without its line feed.
constexpr DeviceNumberText deviceNumberText(DeviceNumber number) {
    DeviceNumberText text;
    text.appendUnsigned(number.major);
    text.append(':');
    text.appendUnsigned(number.minor);
    return text;
}

}  // namespace linewatch
