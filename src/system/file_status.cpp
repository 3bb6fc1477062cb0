/*
 * Asks statx about a path or an open descriptor through one shared helper, which keeps the type,
 * size and device number or returns errno.
 */
#include "file_status.hpp"

#include <fcntl.h>
#include <linux/stat.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace linewatch {
namespace {

Result<FileStatus, int> askKernel(int directory, const char* path, int flags) {
    struct statx answer;  // the kernel writes all of it
    if (::syscall(SYS_statx, directory, path, flags, STATX_TYPE | STATX_SIZE, &answer) != 0) return errno;
    FileStatus status;
    // Anything else, such as a directory or an unfollowed symbolic link, keeps the default
    // Type::other.
    if (S_ISREG(answer.stx_mode)) status.type = FileStatus::Type::regular;
    if (S_ISCHR(answer.stx_mode)) status.type = FileStatus::Type::characterDevice;
    status.size = answer.stx_size;
    status.deviceMajor = answer.stx_rdev_major;
    status.deviceMinor = answer.stx_rdev_minor;
    return status;
}

}  // namespace

Result<FileStatus, int> statusOfPath(const char* path, FollowLinks follow) {
    return askKernel(AT_FDCWD, path, follow == FollowLinks::yes ? 0 : AT_SYMLINK_NOFOLLOW);
}

// AT_EMPTY_PATH makes statx report on fd itself, so no name is looked up again.
Result<FileStatus, int> statusOfDescriptor(int fd) { return askKernel(fd, "", AT_EMPTY_PATH); }

}  // namespace linewatch
