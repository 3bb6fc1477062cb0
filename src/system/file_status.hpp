// What the kernel says of a file, asked with statx itself: musl's stat
// family wraps statx with a conversion into struct stat and fallbacks for
// kernels older than any this program runs on (1.4 KB of the 32-bit
// executable). Only what the program checks is kept.
#pragma once

#include <cstdint>

#include "result.hpp"

namespace linewatch {

struct FileStatus {
    enum class Type { regular, characterDevice, other };
    Type type = Type::other;
    std::uint64_t size = 0;
    std::uint32_t deviceMajor = 0;  // a device node's number
    std::uint32_t deviceMinor = 0;
};

enum class FollowLinks { yes, no };

// The status of the file a path names, or of the link itself when links
// are not followed. The error is an errno value.
[[nodiscard]] Result<FileStatus, int> statusOfPath(const char* path, FollowLinks follow);

// The status of an open descriptor's file.
[[nodiscard]] Result<FileStatus, int> statusOfDescriptor(int fd);

}  // namespace linewatch
