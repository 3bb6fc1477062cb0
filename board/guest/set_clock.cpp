// set-clock [SECONDS]: sets the wall clock (CLOCK_REALTIME) to SECONDS since
// 1970-01-01 00:00:00 UTC; without SECONDS, prints the clock's whole
// seconds. Its time is 64 bits wide, unlike that of the board's busybox
// date, so it reaches past January 2038.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "gpio_chip.hpp"

int main(int argc, char** argv) {
    timespec now{};
    if (argc == 1) {
        if (::clock_gettime(CLOCK_REALTIME, &now) < 0) guest::die("clock_gettime");
        std::printf("%lld\n", static_cast<long long>(now.tv_sec));
        return 0;
    }
    char* end = nullptr;
    const long long seconds = argc == 2 ? std::strtoll(argv[1], &end, 10) : 0;
    if (argc != 2 || end == argv[1] || *end != '\0') {
        std::fprintf(stderr, "usage: set-clock [SECONDS]\n");
        return 125;
    }
    now.tv_sec = static_cast<time_t>(seconds);
    if (::clock_settime(CLOCK_REALTIME, &now) < 0) guest::die("clock_settime");
    return 0;
}
