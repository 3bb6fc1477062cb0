// Finding and vetting the character device node of a GPIO chip before it is
// opened: the node must be a character device whose number is the one the
// kernel's GPIO bus lists for that chip in sysfs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "device_number.hpp"
#include "request_error.hpp"

namespace linewatch {

// A name that already starts with "/dev/" is the path; any other name is
// taken as a node in /dev.
[[nodiscard]] std::string chipNodePath(std::string_view chipName);

// /sys/bus/gpio/devices/<base name of the node>/dev
[[nodiscard]] std::string sysfsDevicePath(std::string_view nodePath);

// Whether the bytes read from the sysfs dev file are this device number's
// "major:minor" and exactly one line feed after it.
bool sysfsTextNames(std::string_view sysfsBytes, DeviceNumber number);

// Examines the node (never following a symbolic link) and its sysfs entry.
[[nodiscard]] std::optional<RequestError> checkCharacterDevice(const std::string& nodePath);

}  // namespace linewatch
