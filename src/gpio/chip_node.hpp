// Finding and vetting the character device node of a GPIO chip before it is
// opened: the node must be a character device whose number is the one the
// kernel's GPIO bus lists for that chip in sysfs.
#pragma once

#include <climits>
#include <optional>
#include <string_view>

#include "device_number.hpp"
#include "path_text.hpp"
#include "request_error.hpp"

namespace linewatch {

// A name that already starts with "/dev/" is the path; any other name is
// taken as a node in /dev. A path longer than "/dev/" and the longest file
// name is marked too long.
[[nodiscard]] NodePathText chipNodePath(std::string_view chipName);

// The path of a device's "dev" file on the GPIO bus in sysfs. A device's
// name there is a file name, at most NAME_MAX bytes: a longer base name
// names no device on the bus, and its path is marked too long.
using SysfsPathText = BoundedPathText<sizeof "/sys/bus/gpio/devices/" - 1 + NAME_MAX + sizeof "/dev" - 1>;

// /sys/bus/gpio/devices/<base name of the node>/dev
[[nodiscard]] SysfsPathText sysfsDevicePath(std::string_view nodePath);

// Whether the bytes read from the sysfs dev file are this device number's
// "major:minor" and exactly one line feed after it.
bool sysfsTextNames(std::string_view sysfsBytes, DeviceNumber number);

// Examines the node (never following a symbolic link) and its sysfs entry.
// A path marked too long is refused as lstat would refuse it.
[[nodiscard]] std::optional<RequestError> checkCharacterDevice(const NodePathText& nodePath);

}  // namespace linewatch
