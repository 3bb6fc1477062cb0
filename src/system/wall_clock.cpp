#include "wall_clock.hpp"

#include <time.h>

#include <cerrno>

#include "vdso_function.hpp"

namespace linewatch {
namespace {

// The vDSO's clock_gettime, which every report calls: in user space, where
// a C library may make a system call of it (musl does on 32-bit ARM). It
// takes the kernel's 64-bit timespec on every architecture named here.
struct KernelTimespec {
    std::int64_t seconds;
    std::int64_t nanoseconds;
};
using VdsoClock = int (*)(clockid_t, KernelTimespec*);

// Set once, before other threads start, so that a report pays no
// synchronisation for it.
VdsoClock vdsoClock = nullptr;

}  // namespace

void prepareWallClock() {
    vdsoClock = reinterpret_cast<VdsoClock>(findVdsoClock(processVdso(), vdsoClockNames));
}

WallClockReading readWallClock() {
    // Without a vDSO (an ARMv6 kernel has none) or where it declines, the
    // C library's call. CLOCK_REALTIME with a valid pointer cannot fail on
    // Linux.
    if (KernelTimespec now{}; vdsoClock != nullptr && vdsoClock(CLOCK_REALTIME, &now) == 0) {
        return {now.seconds, static_cast<std::int32_t>(now.nanoseconds)};
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return {static_cast<std::int64_t>(now.tv_sec), static_cast<std::int32_t>(now.tv_nsec)};
}

int readMonotonicClock(timespec& now) {
    if (KernelTimespec kernel{}; vdsoClock != nullptr && vdsoClock(CLOCK_MONOTONIC, &kernel) == 0) {
        now.tv_sec = static_cast<time_t>(kernel.seconds);
        now.tv_nsec = static_cast<long>(kernel.nanoseconds);
        return 0;
    }
    return ::clock_gettime(CLOCK_MONOTONIC, &now) == 0 ? 0 : errno;
}

}  // namespace linewatch
