// ioctl, as the system call itself. musl's ioctl wraps the call with
// conversions for the requests (socket time stamps, sound, video) whose
// time fields changed size on 32-bit CPUs, 1.4 KB of the 32-bit
// executable; no GPIO request is among them.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

namespace linewatch {

template <typename Argument>
int deviceControl(int fd, unsigned long request, Argument* argument) {
    return static_cast<int>(::syscall(SYS_ioctl, fd, request, argument));
}

}  // namespace linewatch
