// What the guest tools share: opening the chip and failing loudly.
#pragma once

#include <fcntl.h>
#include <linux/gpio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace guest {

// Reads errno, so call it straight after the failed call, before anything else can overwrite it.
[[noreturn]] inline void die(const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, std::strerror(errno));
    std::exit(125);
}

// Never returns a negative descriptor, as a failed open ends the process; the caller owns the
// result and closes it.
inline int openChip(const char* path = "/dev/gpiochip0") {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) die(path);
    return fd;
}

inline unsigned parseUnsigned(const char* text) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // The first test catches text without digits, such as "", the second trailing characters, such
    // as the "x" of "12x".
    if (end == text || *end != '\0') {
        std::fprintf(stderr, "not a number: %s\n", text);
        std::exit(125);
    }
    return static_cast<unsigned>(value);
}

}  // namespace guest
