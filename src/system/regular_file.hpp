// Opening a file that the environment names (a zone file through "TZ", the
// chip's sysfs text) when it can lead anywhere on the machine: only a
// regular file is opened, and neither the open nor a later read may wait.
#pragma once

#include <cstdint>

#include "result.hpp"
#include "unique_fd.hpp"

namespace linewatch {

// The kernel's own filesystems make their files' contents as they are read,
// and some of those reads wait for an event whatever the descriptor's flags
// say. Sysfs can be let through where a file of it is what is asked for.
enum class KernelFiles { refused, sysfsAllowed };

// An opened regular file, and its size as the open found it.
struct RegularFile {
    UniqueFd fd;
    std::uint64_t size = 0;
};

// Opens path read-only and non-blocking (a read that would wait fails with
// EAGAIN) when it names a regular file, following symbolic links. The type
// is checked on the name before the open, so that no device, FIFO or
// socket is ever opened (opening a device can act on it), and again on the
// descriptor, as the name may have changed in between. The error is an
// errno value; EINVAL for a file of another type or on a refused
// filesystem.
[[nodiscard]] Result<RegularFile, int> openRegularFile(const char* path, KernelFiles kernelFiles);

}  // namespace linewatch
