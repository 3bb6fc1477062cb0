// ioctl, with the request type each C library declares: glibc takes an
// unsigned long, musl an int. The kernel's request numbers are 32 bits;
// those with the top bit set do not fit an int's value, and the conversion
// keeps their bits (as C++20 defines it).
#pragma once

#include <sys/ioctl.h>

namespace linewatch {

namespace detail {
template <typename Function>
struct IoctlRequestOf;
template <typename Request>
struct IoctlRequestOf<int (*)(int, Request, ...)> {
    using type = Request;
};
template <typename Request>
struct IoctlRequestOf<int (*)(int, Request, ...) noexcept> {
    using type = Request;
};
}  // namespace detail

using IoctlRequest = detail::IoctlRequestOf<decltype(&::ioctl)>::type;

template <typename Argument>
int deviceControl(int fd, unsigned long request, Argument* argument) {
    return ::ioctl(fd, static_cast<IoctlRequest>(request), argument);
}

}  // namespace linewatch
