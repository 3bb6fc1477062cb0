// timed-run [--reference SECONDS] PROGRAM [ARG]...: runs PROGRAM with its
// standard output on a pipe and writes what arrives, stamped with the
// monotonic clock on arrival, in nanoseconds:
//   <ns> realtime <ns> <ns> the real-time clock, read after the first
//                           monotonic stamp and before the second: what
//                           wall-clock texts are judged by
//   <ns> start <pid>        just before PROGRAM starts
//   <ns> | <line>           each whole line PROGRAM wrote
//   <ns> cut <text>         bytes without a final line feed at the end
//   <ns> reference <due>    with --reference: when a timer due SECONDS
//                           after the first line's stamp was seen to expire
//   <ns> exit <status>      or "<ns> killed <signal>"
// Lines arrive as the reader of a pipe would see them, so the stamps show
// when a user of the program sees each line. The reference timer shows how
// late a sleeper on this board woke: on a busy host a program that ends its
// own sleep on time is seen late by as much.
#include <poll.h>
#include <sys/timerfd.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "gpio_chip.hpp"

namespace {

constexpr std::int64_t perSecond = 1'000'000'000;

int startReferenceTimer(std::int64_t due) {
    const int timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    if (timer < 0) guest::die("timerfd_create");
    itimerspec at{};
    at.it_value.tv_sec = static_cast<time_t>(due / perSecond);
    at.it_value.tv_nsec = static_cast<long>(due % perSecond);
    if (::timerfd_settime(timer, TFD_TIMER_ABSTIME, &at, nullptr) < 0) guest::die("timerfd_settime");
    return timer;
}

// Notes when the reference timer was seen to expire, and stops it.
void noteReference(int& timer, std::int64_t due) {
    std::printf("%lld reference %lld\n", static_cast<long long>(guest::monotonicNow()), static_cast<long long>(due));
    std::fflush(stdout);
    ::close(timer);
    timer = -1;
}

// The real-time clock between two monotonic stamps. A busy host may stop
// the board between any two of the readings, so the narrowest of a few
// tries is kept: the stamps bound when the reading was made, however long
// the board stood still.
void noteRealTime() {
    std::int64_t before = 0, real = 0, after = 0;
    for (int tries = 0; tries < 50; ++tries) {
        const std::int64_t first = guest::monotonicNow();
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const std::int64_t last = guest::monotonicNow();
        if (tries == 0 || last - first < after - before) {
            before = first;
            real = static_cast<std::int64_t>(now.tv_sec) * perSecond + now.tv_nsec;
            after = last;
        }
        if (after - before < 100'000) break;
    }
    std::printf("%lld realtime %lld %lld\n", static_cast<long long>(before), static_cast<long long>(real),
                static_cast<long long>(after));
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    std::int64_t referenceSeconds = -1;
    if (argc > 2 && std::strcmp(argv[1], "--reference") == 0) {
        referenceSeconds = guest::parseUnsigned(argv[2]);
        first = 3;
    }
    if (argc <= first) {
        std::fprintf(stderr, "usage: timed-run [--reference SECONDS] PROGRAM [ARG]...\n");
        return 125;
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) < 0) guest::die("pipe");
    noteRealTime();
    const long long start = guest::monotonicNow();
    const pid_t child = ::fork();
    if (child < 0) guest::die("fork");
    if (child == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::execvp(argv[first], argv + first);
        guest::die(argv[first]);
    }
    ::close(pipeFds[1]);
    std::printf("%lld start %d\n", start, static_cast<int>(child));

    std::string pending;
    char buffer[4096];
    bool sawLine = false;
    std::int64_t referenceDue = 0;
    pollfd waits[2] = {{pipeFds[0], POLLIN, 0}, {-1, POLLIN, 0}};
    for (;;) {
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            guest::die("poll");
        }
        if (waits[1].revents != 0) noteReference(waits[1].fd, referenceDue);
        if (waits[0].revents == 0) continue;
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        const long long now = guest::monotonicNow();
        pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::printf("%lld | %s\n", now, pending.substr(0, end).c_str());
            pending.erase(0, end + 1);
            if (!sawLine && referenceSeconds >= 0) {
                referenceDue = now + referenceSeconds * perSecond;
                waits[1].fd = startReferenceTimer(referenceDue);
            }
            sawLine = true;
        }
        std::fflush(stdout);
    }
    // A program that ends on time usually ends before the reference,
    // which is due a little after its own timer.
    if (waits[1].fd >= 0) {
        while (::poll(&waits[1], 1, -1) < 0 && errno == EINTR) {
        }
        noteReference(waits[1].fd, referenceDue);
    }
    if (!pending.empty()) {
        const long long cut = guest::monotonicNow();
        std::printf("%lld cut %s\n", cut, pending.c_str());
    }

    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const long long end = guest::monotonicNow();
    if (WIFSIGNALED(status)) {
        std::printf("%lld killed %d\n", end, WTERMSIG(status));
    } else {
        std::printf("%lld exit %d\n", end, WEXITSTATUS(status));
    }
    return 0;
}
