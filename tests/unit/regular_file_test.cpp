#include "regular_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "child_process.hpp"
#include "temporary_directory.hpp"
#include "unique_fd.hpp"

namespace linewatch {
namespace {


// The error of an open that fails, 0 for one that gives a descriptor.
int openError(const testing::Path& path, KernelFiles kernelFiles) {
    Result<RegularFile, int> opened = openRegularFile(path.c_str(), kernelFiles);
    if (!opened.ok()) return opened.error();
    return opened.value().fd.valid() ? 0 : -1;
}

// Files of the kernel's own filesystems are regular files by their type, so
// only the filesystem tells them apart: each is refused, except that the
// chip's check may read sysfs. Files that this machine lacks are passed
// over.
TEST(RegularFile, KernelFilesAreRefusedAndSysfsOnlyWhereAskedFor) {
    TemporaryDirectory root;
    const testing::Path plain = root.path() / "plain";
    ASSERT_TRUE(testing::writeFile(plain, "plain\n"));
    const struct {
        const char* path;
        int refusedError;      // with KernelFiles::refused
        int sysfsAllowedError;  // with KernelFiles::sysfsAllowed
    } cases[] = {
        {plain.c_str(), 0, 0},
        {"/proc/self/status", EINVAL, EINVAL},
        {"/sys/kernel/uevent_seqnum", EINVAL, 0},
        {"/sys/fs/cgroup/cgroup.procs", EINVAL, EINVAL},
        {"/sys/fs/cgroup/unified/cgroup.procs", EINVAL, EINVAL},
        {"/sys/fs/cgroup/pids/cgroup.procs", EINVAL, EINVAL},
    };
    for (const auto& c : cases) {
        if (!testing::isRegularFile(c.path)) continue;
        EXPECT_EQ(openError(c.path, KernelFiles::refused), c.refusedError) << c.path;
        EXPECT_EQ(openError(c.path, KernelFiles::sysfsAllowed), c.sysfsAllowedError) << c.path;
    }
}

// The size comes from the descriptor's own look at the file, so that its
// reader asks no more.
TEST(RegularFile, GivesTheSizeOfWhatItOpened) {
    TemporaryDirectory root;
    const testing::Path plain = root.path() / "plain";
    ASSERT_TRUE(testing::writeFile(plain, "plain\n"));
    Result<RegularFile, int> opened = openRegularFile(plain.c_str(), KernelFiles::refused);
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(opened.value().size, 6u);
    ASSERT_TRUE(testing::writeFile(plain, ""));
    Result<RegularFile, int> emptied = openRegularFile(plain.c_str(), KernelFiles::refused);
    ASSERT_TRUE(emptied.ok()) << emptied.error();
    EXPECT_EQ(emptied.value().size, 0u);
}

// A FIFO is refused without being opened: opening its read end would
// release a writer waiting for a reader. The refusal alone cannot show it,
// as a FIFO opened without waiting is refused all the same; the opens that
// inotify sees can.
TEST(RegularFile, AnotherKindOfFileIsNeverOpened) {
    TemporaryDirectory root;
    const testing::Path fifo = root.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_TRUE(watch.valid());
    ASSERT_GE(::inotify_add_watch(watch.get(), fifo.c_str(), IN_OPEN), 0);

    EXPECT_EQ(openError(fifo, KernelFiles::refused), EINVAL);

    alignas(inotify_event) char events[4096];
    const ssize_t got = ::read(watch.get(), events, sizeof events);
    EXPECT_EQ(got, -1) << "the FIFO was opened";
    EXPECT_EQ(errno, EAGAIN);
}

// Another process's lease on a file makes a plain open wait until the lease
// is given up or the kernel breaks it (45 seconds by default). The open does
// not wait: it fails, and the zone's search goes on. Here the lease is the
// test's own, on a descriptor of its own; the child's deadline is for an
// open that waits.
TEST(RegularFile, AFileUnderALeaseIsNotWaitedFor) {
    TemporaryDirectory root;
    const testing::Path leased = root.path() / "leased";
    ASSERT_TRUE(testing::writeFile(leased, "leased\n"));
    constexpr int noLease = 77;
    const testing::ChildEnd end = testing::runInChild(
        [&] {
            ::signal(SIGIO, SIG_IGN);  // the lease's holder hears of the open so
            const UniqueFd holder(::open(leased.c_str(), O_RDONLY | O_CLOEXEC));
            if (!holder.valid() || ::fcntl(holder.get(), F_SETLEASE, F_WRLCK) != 0) return noLease;
            const int error = openError(leased, KernelFiles::refused);
            return error == EWOULDBLOCK ? 0 : 1;
        },
        std::chrono::seconds(30));
    if (end.exitedWith(noLease)) GTEST_SKIP() << "no leases here";
    EXPECT_TRUE(end.finished) << "still opening after " << end.took.count() << " ms";
    EXPECT_TRUE(end.exitedWith(0)) << "status " << end.status;
}

}  // namespace
}  // namespace linewatch
