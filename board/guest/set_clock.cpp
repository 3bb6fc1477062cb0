// set-clock [SECONDS]: sets the wall clock (CLOCK_REALTIME) to SECONDS since
// 1970-01-01 00:00:00 UTC; without SECONDS, prints the clock's whole
// seconds. Its time is 64 bits wide, unlike that of the board's busybox
// date, so it reaches past January 2038.
// set-clock --from-rtc: sets the wall clock to the real-time clock device's
// (/dev/rtc0) at the moment that clock starts a new second. QEMU's virt
// board drives its RTC from the host's clock, whole seconds on the host's
// own second boundaries, so the board's clock then follows the host's to
// within the polling's few microseconds, not the second that the kernel's
// start takes from it. Prints how far the board's clock stood from the
// RTC at the RTC's next second, in microseconds (positive: after it).
#include <linux/rtc.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "gpio_chip.hpp"

namespace {

std::int64_t rtcSeconds(int rtc) {
    rtc_time now{};
    if (::ioctl(rtc, RTC_RD_TIME, &now) < 0) guest::die("RTC_RD_TIME");
    tm broken{};
    broken.tm_year = now.tm_year;
    broken.tm_mon = now.tm_mon;
    broken.tm_mday = now.tm_mday;
    broken.tm_hour = now.tm_hour;
    broken.tm_min = now.tm_min;
    broken.tm_sec = now.tm_sec;
    return static_cast<std::int64_t>(::timegm(&broken));
}

// Reads the RTC until its seconds change, and returns the new ones: the
// moment of return is within a read of that second's start. An RTC that
// has not changed in 3 s does not tick, and the wait ends in a refusal.
std::int64_t waitForNextSecond(int rtc) {
    const std::int64_t first = rtcSeconds(rtc);
    const std::int64_t giveUp = guest::monotonicNow() + 3'000'000'000;
    for (;;) {
        const std::int64_t now = rtcSeconds(rtc);
        if (now != first) return now;
        if (guest::monotonicNow() > giveUp) {
            std::fprintf(stderr, "/dev/rtc0 did not tick in 3 s\n");
            std::exit(125);
        }
    }
}

int setFromRtc() {
    const int rtc = ::open("/dev/rtc0", O_RDONLY | O_CLOEXEC);
    if (rtc < 0) guest::die("/dev/rtc0");
    const timespec at{static_cast<time_t>(waitForNextSecond(rtc)), 0};
    if (::clock_settime(CLOCK_REALTIME, &at) < 0) guest::die("clock_settime");
    const std::int64_t next = waitForNextSecond(rtc);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t off = (static_cast<std::int64_t>(now.tv_sec) - next) * 1'000'000'000 + now.tv_nsec;
    std::printf("%lld\n", static_cast<long long>(off / 1000));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    timespec now{};
    if (argc == 1) {
        if (::clock_gettime(CLOCK_REALTIME, &now) < 0) guest::die("clock_gettime");
        std::printf("%lld\n", static_cast<long long>(now.tv_sec));
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--from-rtc") == 0) return setFromRtc();
    char* end = nullptr;
    const long long seconds = argc == 2 ? std::strtoll(argv[1], &end, 10) : 0;
    if (argc != 2 || end == argv[1] || *end != '\0') {
        std::fprintf(stderr, "usage: set-clock [SECONDS | --from-rtc]\n");
        return 125;
    }
    now.tv_sec = static_cast<time_t>(seconds);
    if (::clock_settime(CLOCK_REALTIME, &now) < 0) guest::die("clock_settime");
    return 0;
}
