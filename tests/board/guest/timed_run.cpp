// timed-run PROGRAM [ARG]...: runs PROGRAM with its standard output on a
// pipe and writes what arrives, stamped with the monotonic clock on
// arrival, in nanoseconds:
//   <ns> start <pid>        just before PROGRAM starts
//   <ns> | <line>           each whole line PROGRAM wrote
//   <ns> cut <text>         bytes without a final line feed at the end
//   <ns> exit <status>      or "<ns> killed <signal>"
// Lines arrive as the reader of a pipe would see them, so the stamps show
// when a user of the program sees each line.
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "gpio_chip.hpp"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: timed-run PROGRAM [ARG]...\n");
        return 125;
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) < 0) guest::die("pipe");
    const long long start = guest::monotonicNow();
    const pid_t child = ::fork();
    if (child < 0) guest::die("fork");
    if (child == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::execvp(argv[1], argv + 1);
        guest::die(argv[1]);
    }
    ::close(pipeFds[1]);
    std::printf("%lld start %d\n", start, static_cast<int>(child));

    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        const long long now = guest::monotonicNow();
        pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::printf("%lld | %s\n", now, pending.substr(0, end).c_str());
            pending.erase(0, end + 1);
        }
        std::fflush(stdout);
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
