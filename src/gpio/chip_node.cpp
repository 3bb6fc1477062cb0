#include "chip_node.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "regular_file.hpp"

namespace linewatch {

PathText chipNodePath(std::string_view chipName) {
    constexpr std::string_view devDirectory = "/dev/";
    // Not starts_with: libstdc++ builds it on substr, whose range check
    // would bring the C++ library's out-of-range exception in.
    const bool inDev = chipName.size() >= devDirectory.size() &&
                       std::string_view(chipName.data(), devDirectory.size()) == devDirectory;
    PathText path(inDev ? std::string_view() : devDirectory);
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

std::optional<RequestError> checkCharacterDevice(const PathText& nodePath) {
    const auto notCharacterDevice = RequestError::facility(RequestError::Finding::notCharacterDevice);
    if (nodePath.tooLong()) return RequestError::node("lstat", ENAMETOOLONG);

    struct stat node {};
    if (::lstat(nodePath.c_str(), &node) != 0) return RequestError::node("lstat", errno);
    if (!S_ISCHR(node.st_mode)) return notCharacterDevice;

    // The GPIO bus must list this chip; another kind of character device
    // under the same name is refused.
    const SysfsPathText sysfsPath = sysfsDevicePath(nodePath.view());
    if (sysfsPath.tooLong()) return notCharacterDevice;
    char sysfsBytes[16];
    ssize_t sysfsLength = -1;
    {
        // The kernel's own sysfs answers at once; anything else under that
        // name (a made-up /sys) must not make the request wait either. A
        // file that cannot be read fails its open.
        Result<RegularFile, int> sysfsFile = openRegularFile(sysfsPath.c_str(), KernelFiles::sysfsAllowed);
        if (!sysfsFile.ok()) return notCharacterDevice;
        sysfsLength = ::read(sysfsFile.value().fd.get(), sysfsBytes, sizeof sysfsBytes);
    }
    if (sysfsLength < 1) return notCharacterDevice;

    // Looked at again, so the number compared is the node's as of now.
    if (::lstat(nodePath.c_str(), &node) != 0) return RequestError::system(errno);
    const std::string_view sysfsText(sysfsBytes, static_cast<std::size_t>(sysfsLength));
    if (!sysfsTextNames(sysfsText, splitDeviceNumber(node.st_rdev))) return notCharacterDevice;
    return std::nullopt;
}

}  // namespace linewatch
