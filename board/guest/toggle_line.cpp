// toggle-line PULL_FILE COUNT INTERVAL_US: presses and releases a simulated
// button by writing "pull-down" and "pull-up" in turn to the simulator's
// pull file of a line, COUNT times (0: until killed), INTERVAL_US apart
// (0: as fast as it can), and never closer than that. Edges that a stall
// made late are not caught up in a burst. Starts with the press, a falling
// edge on a line pulled up.
// TOGGLE_PRESS and TOGGLE_RELEASE, where set, name other texts to write
// (gpio-mockup's debugfs files take "0" and "1").
// With LOG=1 in the environment each write is logged on standard output as
// "<edge> <monotonic ns before> <monotonic ns after>", so a test can tell
// the kernel's timestamp of the edge must lie between the two.
#include <algorithm>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpio_chip.hpp"

namespace {

void sleepUntil(std::int64_t deadline) {
    const timespec at{static_cast<time_t>(deadline / 1'000'000'000),
                      static_cast<long>(deadline % 1'000'000'000)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

const char* textOr(const char* text, const char* otherwise) {
    return text != nullptr && *text != '\0' ? text : otherwise;
}

// Writes value from the start of the file: sysfs attributes take a
// positioned write, debugfs files refuse it ("Illegal seek") and take a
// plain one.
bool writeWhole(int fd, const char* value) {
    const std::size_t size = std::strlen(value);
    if (::pwrite(fd, value, size, 0) >= 0) return true;
    return errno == ESPIPE && ::write(fd, value, size) >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: toggle-line PULL_FILE COUNT INTERVAL_US\n");
        return 125;
    }
    const int pull = ::open(argv[1], O_WRONLY | O_CLOEXEC);
    if (pull < 0) guest::die(argv[1]);
    const unsigned count = guest::parseUnsigned(argv[2]);
    const std::int64_t interval = static_cast<std::int64_t>(guest::parseUnsigned(argv[3])) * 1000;
    const char* log = std::getenv("LOG");
    const bool logging = log != nullptr && std::strcmp(log, "1") == 0;
    const char* pressText = textOr(std::getenv("TOGGLE_PRESS"), "pull-down");
    const char* releaseText = textOr(std::getenv("TOGGLE_RELEASE"), "pull-up");

    std::int64_t next = guest::monotonicNow();
    for (unsigned i = 0; count == 0 || i < count; ++i) {
        const bool press = i % 2 == 0;
        const char* value = press ? pressText : releaseText;
        const std::int64_t before = guest::monotonicNow();
        if (!writeWhole(pull, value)) guest::die("write pull");
        const std::int64_t after = guest::monotonicNow();
        if (logging) {
            std::printf("%s %lld %lld\n", press ? "falling" : "rising", static_cast<long long>(before),
                        static_cast<long long>(after));
        }
        if (interval > 0) {
            // After a stall (the emulated CPU is shared with the host) the
            // missed slots are dropped, not made up in a burst: a burst
            // would keep the CPU from the watcher for as long as it lasts.
            // Nor does the next edge follow a late one at once: edges are
            // never closer than the interval, which a slow simulated chip
            // needs to report each alone.
            next = std::max(next + interval, after + interval);
            sleepUntil(next);
        }
    }
    return 0;
}
