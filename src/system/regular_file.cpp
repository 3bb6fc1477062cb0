#include "regular_file.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "file_status.hpp"
#include "retry_interrupted.hpp"

namespace linewatch {
namespace {

// Filesystems whose files the kernel makes as they are read. No zone file
// lives there, and some of their reads wait for an event however the file
// was opened (/sys/power/wakeup_count while a wake-up is in progress) or
// never end (/proc/self/pagemap). configfs has no constant in the uAPI
// headers.
constexpr std::uint32_t configfsMagic = 0x62656570;
constexpr std::uint32_t kernelFilesystems[] = {
    PROC_SUPER_MAGIC,   SYSFS_MAGIC,     DEBUGFS_MAGIC,  TRACEFS_MAGIC,   SECURITYFS_MAGIC,
    CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC, BPF_FS_MAGIC, PSTOREFS_MAGIC, EFIVARFS_MAGIC,
    configfsMagic,      SELINUX_MAGIC,   SMACK_MAGIC,    BINFMTFS_MAGIC,  NSFS_MAGIC,
};

bool onRefusedFilesystem(int fd, KernelFiles kernelFiles) {
    struct statfs filesystem;  // written whole by a call that succeeds
    if (::fstatfs(fd, &filesystem) != 0) return true;
    const auto type = static_cast<std::uint32_t>(filesystem.f_type);
    if (type == SYSFS_MAGIC && kernelFiles == KernelFiles::sysfsAllowed) return false;
    return std::ranges::find(kernelFilesystems, type) != std::ranges::end(kernelFilesystems);
}

}  // namespace

Result<RegularFile, int> openRegularFile(const char* path, KernelFiles kernelFiles) {
    Result<FileStatus, int> named = statusOfPath(path, FollowLinks::yes);
    if (!named.ok()) return named.error();
    if (named.value().type != FileStatus::Type::regular) return EINVAL;

    // O_NONBLOCK keeps the open itself from waiting where the name has
    // become a FIFO meanwhile, or where another process holds a lease on
    // the file; reads of regular files that answer only when something
    // happens (/proc/kmsg, tracefs's trace_pipe) then fail with EAGAIN.
    // openat rather than open: musl's open follows an O_CLOEXEC open with
    // an fcntl for kernels older than any this program runs on.
    UniqueFd file(retryInterrupted(
        [&] { return ::openat(AT_FDCWD, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); }));
    if (!file.valid()) return errno;
    Result<FileStatus, int> opened = statusOfDescriptor(file.get());
    if (!opened.ok()) return opened.error();
    if (opened.value().type != FileStatus::Type::regular || onRefusedFilesystem(file.get(), kernelFiles)) {
        return EINVAL;
    }
    return RegularFile{std::move(file), opened.value().size};
}

}  // namespace linewatch
