#include "chip_node.hpp"

#include <unistd.h>

#include <cerrno>
#include <span>

#include "file_status.hpp"
#include "regular_file.hpp"

namespace linewatch {

NodePathText chipNodePath(std::string_view chipName) {
    constexpr std::string_view devDirectory = "/dev/";
    // Not starts_with: libstdc++ builds it on substr, whose range check
    // would bring the C++ library's out-of-range exception in.
    const bool inDev = chipName.size() >= devDirectory.size() &&
                       std::string_view(chipName.data(), devDirectory.size()) == devDirectory;
    NodePathText path(inDev ? std::string_view() : devDirectory);
    path.append(chipName);
    return path;
}

SysfsPathText sysfsDevicePath(std::string_view nodePath) {
    const std::size_t slash = nodePath.rfind('/');
    // remove_prefix, not substr, for the same reason.
    std::string_view baseName = nodePath;
    if (slash != std::string_view::npos) baseName.remove_prefix(slash + 1);
    SysfsPathText path("/sys/bus/gpio/devices/");
    path.append(baseName).append("/dev");
    return path;
}

bool sysfsTextNames(std::string_view sysfsBytes, DeviceNumber number) {
    if (!sysfsBytes.ends_with('\n')) return false;
    sysfsBytes.remove_suffix(1);
    return sysfsBytes == deviceNumberText(number).view();
}

namespace {

// The bytes of the GPIO bus's dev file for a node's base name, or 0 when it
// cannot be read. The kernel's own sysfs answers at once; anything else
// under that name (a made-up /sys) must not make the request wait either.
std::size_t readSysfsDeviceNumber(std::string_view nodePath, std::span<char> bytes) {
    const SysfsPathText sysfsPath = sysfsDevicePath(nodePath);
    if (sysfsPath.tooLong()) return 0;
    Result<RegularFile, int> sysfsFile = openRegularFile(sysfsPath.c_str(), KernelFiles::sysfsAllowed);
    if (!sysfsFile.ok()) return 0;
    const ssize_t length = ::read(sysfsFile.value().fd.get(), bytes.data(), bytes.size());
    return length < 1 ? 0 : static_cast<std::size_t>(length);
}

}  // namespace

std::optional<RequestError> checkCharacterDevice(const NodePathText& nodePath) {
    if (nodePath.tooLong()) return RequestError::node("lstat", ENAMETOOLONG);

    // The GPIO bus must list this chip; another kind of character device
    // under the same name is refused. Its entry is read first, so that the
    // node is looked at once, after it: the number compared is the node's
    // as of now.
    char sysfsBytes[16];
    const std::size_t sysfsLength = readSysfsDeviceNumber(nodePath.view(), sysfsBytes);

    Result<FileStatus, int> node = statusOfPath(nodePath.c_str(), FollowLinks::no);
    if (!node.ok()) return RequestError::node("lstat", node.error());
    const std::string_view sysfsText(sysfsBytes, sysfsLength);
    const FileStatus& status = node.value();
    if (status.type != FileStatus::Type::characterDevice ||
        !sysfsTextNames(sysfsText, {status.deviceMajor, status.deviceMinor})) {
        return RequestError::facility(RequestError::Finding::notCharacterDevice);
    }
    return std::nullopt;
}

}  // namespace linewatch
