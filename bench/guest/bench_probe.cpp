// bench-probe: the counting's helper on the emulated board
// (bench/guest/count.sh), what it reads from /proc about a watched program,
// and the fence that tells when a program has written out a burst.
//
//   bench-probe files PID
//       the files mapped into the process, one "<bytes> <path>" a line,
//       then "total <bytes>"
//   bench-probe fence PULL_FILE RUN_FILE SINCE_NS MAX_PAIRS INTERVAL_US PRESS RELEASE
//       presses and releases the simulated button (pairs of edges,
//       INTERVAL_US apart, writing PRESS and RELEASE to the simulator's
//       pull file, as toggle does) until RUN_FILE, the program's output, holds a
//       report of an edge the kernel stamped at or after SINCE_NS; prints
//       "fence pairs=N seen=0|1". Every report before that line is out.
//   bench-probe seed-random
//       credits the kernel's random pool with 512 bits of a fixed seed
//       (RNDADDENTROPY), so that its generator is ready at once, as on a
//       board with a hardware generator, and the same at every boot;
//       prints "ready=1" once getrandom no longer blocks (why:
//       bench/count/boot.sh)
//   bench-probe serve
//       the counting's helper, kept running so that a window needs no new
//       process of its own: reads commands from standard input, one a line,
//       and answers each with one line on standard output once it is done:
//         mark LABEL               prints "@@@ mark LABEL" on standard error,
//                                  LABEL padded with spaces to 60 characters
//                                  (every mark's line costs the console the
//                                  same), then executes the marker
//                                  instruction, which bench/count's QEMU
//                                  plugin answers with the instructions
//                                  counted so far; answers "ok"
//         quiet MS FILE            sleeps MS, then answers "bytes=N", FILE's
//                                  size in 12 digits (-1 where there is none)
//         quiet-held MS CHIP LINE  sleeps MS, then answers "held=0|1":
//                                  whether LINE of the chip whose device is
//                                  CHIP is requested
//         toggle PULL N US PRESS RELEASE
//                                  writes PRESS and RELEASE in turn to the
//                                  simulator's pull file PULL, N times, US
//                                  µs apart (0: as fast as it can), as
//                                  toggle-line does (a slot that a stall
//                                  made late is dropped, never caught up);
//                                  answers "ok". The injector within the
//                                  helper: starting toggle-line costs the
//                                  kernel some 700,000 instructions that
//                                  vary by tens of thousands, more than an
//                                  edge
//         align PERIOD_US AFTER_US sleeps until AFTER_US past the next
//                                  multiple of PERIOD_US on the monotonic
//                                  clock; answers "ok". The kernel's timer
//                                  tick keeps to such a grid: a window
//                                  that starts just after a tick has none
//                                  in its first few milliseconds
//         now                      answers "t=N", the monotonic clock in ns
//         prepare OUT ERR [PATH [ARG]...]
//                                  readies the next start-up window's
//                                  start: the executable PATH (a full
//                                  path) with ARGs, its input /dev/null and
//                                  its output and errors appended to OUT
//                                  and ERR (opened now); without PATH, no
//                                  start; answers "ok"
//         startup-window MS CHIP LINE LABEL
//                                  a start-up's window: marks "LABEL
//                                  begin", starts what prepare readied (by
//                                  vfork, dup2 and execve, nothing else),
//                                  sleeps MS, looks whether LINE of CHIP is
//                                  requested, marks "LABEL end"; answers
//                                  "held=0|1". The window holds the
//                                  program's own start-up and the same
//                                  work of the helper's for every program:
//                                  a shell's fork, redirections and search
//                                  of PATH cost tens of thousands of
//                                  instructions, more for more words, and
//                                  so does reading the command's words
//         spawned                  answers "pid=N" for what the last
//                                  start-up window started, or "pid=" for
//                                  nothing
//         reap PID SECONDS         sends PID, a process that spawn
//                                  started, SIGTERM and waits for it at
//                                  most SECONDS, then kills it; answers
//                                  "status=N" (as waitpid gives it), with
//                                  "killed" after it where it was killed
//       Each command costs the same whatever it finds.
#include <fcntl.h>
#include <linux/gpio.h>
#include <linux/random.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "bench-probe: %s: %s\n", what, std::strerror(errno));
    std::exit(125);
}

long long parseNumber(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0) {
        std::fprintf(stderr, "bench-probe: not a number: %s\n", text);
        std::exit(125);
    }
    return value;
}

std::int64_t monotonicNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void sleepMilliseconds(long long milliseconds) {
    timespec span{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1'000'000};
    while (::nanosleep(&span, &span) != 0 && errno == EINTR) {
    }
}

int files(long long pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    if (!maps) die("maps");
    std::set<std::string> paths;
    std::string line;
    while (std::getline(maps, line)) {
        const std::size_t slash = line.find('/');
        if (slash != std::string::npos) paths.insert(line.substr(slash));
    }
    long long total = 0;
    for (const std::string& path : paths) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) continue;
        std::printf("%lld %s\n", static_cast<long long>(info.st_size), path.c_str());
        total += static_cast<long long>(info.st_size);
    }
    std::printf("total %lld\n", total);
    return 0;
}

// The kernel's timestamp in a report line of one of the three programs, in
// nanoseconds, or nullopt for other lines:
//   linewatch       "event: ... (1m2.5s)"              a span text
//   gpiomon         "event: ... timestamp: [   62.500000000]"
//   gpio-event-mon  "GPIO EVENT at 62500000000 on line 17 ..."
std::optional<long long> spanNanoseconds(std::string_view text) {
    long long total = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto isDigit = [&] { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
        long long whole = 0;
        const std::size_t first = i;
        for (; isDigit(); ++i) whole = whole * 10 + (text[i] - '0');
        if (i == first) return std::nullopt;
        long long fraction = 0, scale = 1;
        if (i < text.size() && text[i] == '.') {
            for (++i; isDigit(); ++i) {
                fraction = fraction * 10 + (text[i] - '0');
                scale *= 10;
            }
        }
        const std::string_view rest = text.substr(i);
        long long unit = 0;
        std::size_t length = 0;
        static constexpr struct {
            std::string_view suffix;
            long long nanoseconds;
        } units[] = {{"h", 3'600'000'000'000}, {"ms", 1'000'000}, {"m", 60'000'000'000},
                     {"s", 1'000'000'000},     {"\u00b5s", 1'000},  {"ns", 1}};
        for (const auto& candidate : units) {
            if (rest.starts_with(candidate.suffix)) {
                unit = candidate.nanoseconds;
                length = candidate.suffix.size();
                break;
            }
        }
        if (unit == 0) return std::nullopt;
        total += whole * unit + fraction * unit / scale;
        i += length;
    }
    return total;
}

std::optional<long long> kernelTimestamp(std::string_view line) {
    if (const std::size_t at = line.find("GPIO EVENT at "); at != std::string_view::npos) {
        return std::strtoll(std::string(line.substr(at + 14)).c_str(), nullptr, 10);
    }
    if (const std::size_t at = line.find("timestamp: ["); at != std::string_view::npos) {
        const std::string rest(line.substr(at + 12));
        char* end = nullptr;
        const long long seconds = std::strtoll(rest.c_str(), &end, 10);
        if (*end != '.') return std::nullopt;
        return seconds * 1'000'000'000 + std::strtoll(end + 1, nullptr, 10);
    }
    if (line.find("event: ") != std::string_view::npos && line.ends_with(")")) {
        const std::size_t open = line.rfind('(');
        if (open == std::string_view::npos) return std::nullopt;
        return spanNanoseconds(line.substr(open + 1, line.size() - open - 2));
    }
    return std::nullopt;
}

// Writes value from the start of the simulator's pull file, as toggle-line
// does: gpio-sim's sysfs attribute takes a positioned write, gpio-mockup's
// debugfs file refuses it ("Illegal seek") and takes a plain one.
void writePull(int pull, std::string_view value) {
    if (::pwrite(pull, value.data(), value.size(), 0) >= 0) return;
    if (errno != ESPIPE || ::write(pull, value.data(), value.size()) < 0) die("write pull");
}

int fence(const char* pullFile, const char* runFile, long long since, long long maxPairs, long long intervalUs,
          const char* press, const char* release) {
    const int pull = ::open(pullFile, O_WRONLY | O_CLOEXEC);
    if (pull < 0) die(pullFile);
    const int run = ::open(runFile, O_RDONLY | O_CLOEXEC);
    if (run < 0) die(runFile);
    std::string pending;
    bool seen = false;
    long long pairs = 0;
    auto scan = [&] {
        char buffer[8192];
        ssize_t got;
        while ((got = ::read(run, buffer, sizeof buffer)) > 0) pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const auto stamp = kernelTimestamp(std::string_view(pending).substr(0, end));
            if (stamp && *stamp >= since) seen = true;
            pending.erase(0, end + 1);
        }
    };
    scan();
    while (!seen && pairs < maxPairs) {
        for (const char* value : {press, release}) {
            writePull(pull, value);
            timespec span{0, static_cast<long>(intervalUs * 1000)};
            while (::nanosleep(&span, &span) != 0 && errno == EINTR) {
            }
        }
        ++pairs;
        scan();
    }
    // Let a line-buffered or unbuffered writer catch up before giving up.
    for (int wait = 0; !seen && wait < 20; ++wait) {
        sleepMilliseconds(50);
        scan();
    }
    std::printf("fence pairs=%lld seen=%d\n", pairs, seen ? 1 : 0);
    return 0;
}

// The marker: one instruction no compiler emits, each alone in QEMU's
// translation block between two ISBs (each of which ends a block), so that
// what the plugin counts of its block is the same at every mark.
#if defined(__aarch64__)
[[gnu::noinline]] void executeMarker() { asm volatile("isb\n\torr x11, x11, x11\n\tisb" ::: "memory"); }
#elif defined(__arm__)
// A32 code whatever the build's default; the ISBs as words, which an
// ARMv5TE assembler does not know (the boards' CPUs are ARMv7 and later).
[[gnu::noinline, gnu::target("arm")]] void executeMarker() {
    asm volatile(".inst 0xf57ff06f\n\torr r11, r11, r11\n\t.inst 0xf57ff06f" ::: "memory");
}
#else
[[noreturn]] void executeMarker() {
    std::fprintf(stderr, "bench-probe: no marker instruction on this architecture\n");
    std::exit(125);
}
#endif

long long fileBytes(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

bool lineHeld(const char* chip, long long line) {
    const int fd = ::open(chip, O_RDONLY | O_CLOEXEC);
    if (fd < 0) die(chip);
    gpio_v2_line_info info{};
    info.offset = static_cast<__u32>(line);
    if (::ioctl(fd, GPIO_V2_GET_LINEINFO_IOCTL, &info) != 0) die("GPIO_V2_GET_LINEINFO_IOCTL");
    ::close(fd);
    return (info.flags & GPIO_V2_LINE_FLAG_USED) != 0;
}

void toggle(const std::string& path, long long count, long long intervalUs, const std::string& press,
            const std::string& release) {
    const int pull = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (pull < 0) die(path.c_str());
    const std::int64_t interval = intervalUs * 1000;
    std::int64_t next = monotonicNow();
    for (long long i = 0; i < count; ++i) {
        const std::string& value = i % 2 == 0 ? press : release;
        writePull(pull, value);
        if (interval > 0) {
            next = std::max(next + interval, monotonicNow() + interval);
            const timespec at{static_cast<time_t>(next / 1'000'000'000), static_cast<long>(next % 1'000'000'000)};
            while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
            }
        }
    }
    ::close(pull);
}

int seedRandom() {
    // struct rand_pool_info: the bits credited, the bytes, then the bytes.
    constexpr int bytes = 64;
    alignas(rand_pool_info) unsigned char request[sizeof(rand_pool_info) + bytes]{};
    auto* info = reinterpret_cast<rand_pool_info*>(request);
    info->entropy_count = 8 * bytes;
    info->buf_size = bytes;
    for (std::size_t i = 0; i < bytes; ++i) {
        request[sizeof(rand_pool_info) + i] = static_cast<unsigned char>(i * 151 + 7);
    }
    const int fd = ::open("/dev/random", O_WRONLY | O_CLOEXEC);
    if (fd < 0) die("/dev/random");
    if (::ioctl(fd, RNDADDENTROPY, request) != 0) die("RNDADDENTROPY");
    ::close(fd);
    std::uint8_t probe = 0;
    std::printf("ready=%d\n", ::getrandom(&probe, 1, GRND_NONBLOCK) == 1 ? 1 : 0);
    return 0;
}

// Prints "@@@ mark LABEL", LABEL padded so that every mark's line costs
// the console the same, then executes the marker.
void mark(const std::string& label) {
    std::fprintf(stderr, "@@@ mark %-60s\n", label.c_str());
    executeMarker();
}

// What the next spawn starts: prepared outside a counted window, so that
// within it the helper only forks, duplicates and executes.
struct PreparedStart {
    std::vector<std::string> words;  // PATH, then its ARGs; none: start nothing
    std::vector<char*> argv;
    int input = -1, output = -1, errors = -1;

    void clear() {
        for (int* fd : {&input, &output, &errors}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
        words.clear();
        argv.clear();
    }
};

PreparedStart prepared;
pid_t spawnedChild = 0;

void prepare(const std::string& out, const std::string& err, std::vector<std::string> words) {
    prepared.clear();
    if (words.empty()) return;
    prepared.words = std::move(words);
    for (std::string& word : prepared.words) prepared.argv.push_back(word.data());
    prepared.argv.push_back(nullptr);
    prepared.input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    prepared.output = ::open(out.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    prepared.errors = ::open(err.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (prepared.input < 0 || prepared.output < 0 || prepared.errors < 0) die("prepare");
}

// Starts what prepare readied; its process ID, or 0 for nothing. Between
// vfork and execve the child shares the helper's memory, so it only
// duplicates and ends; dup2 leaves the copies open across execve.
pid_t spawn() {
    if (prepared.words.empty()) return 0;
    const pid_t child = ::vfork();
    if (child < 0) die("vfork");
    if (child == 0) {
        if (::dup2(prepared.input, 0) < 0 || ::dup2(prepared.output, 1) < 0 || ::dup2(prepared.errors, 2) < 0) {
            ::_exit(126);
        }
        ::execve(prepared.argv[0], prepared.argv.data(), environ);
        ::_exit(127);
    }
    return child;
}

// SIGTERM, then at most SECONDS for PID to end, then SIGKILL.
void reap(pid_t pid, long long seconds) {
    ::kill(pid, SIGTERM);
    const std::int64_t deadline = monotonicNow() + seconds * 1'000'000'000;
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && monotonicNow() < deadline) sleepMilliseconds(20);
    if (ended == pid) {
        std::printf("status=%d\n", status);
        return;
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::printf("status=%d killed\n", status);
}

int serve() {
    char request[512];
    while (std::fgets(request, sizeof request, stdin) != nullptr) {
        std::string_view text(request);
        if (text.ends_with('\n')) text.remove_suffix(1);
        const std::size_t space = text.find(' ');
        const std::string_view verb = text.substr(0, space);
        std::istringstream arguments(std::string(space == std::string_view::npos ? "" : text.substr(space + 1)));
        if (verb == "mark") {
            mark(std::string(text.substr(space + 1)));
            std::printf("ok\n");
        } else if (verb == "quiet") {
            long long milliseconds = 0;
            std::string path;
            arguments >> milliseconds >> path;
            sleepMilliseconds(milliseconds);
            std::printf("bytes=%012lld\n", fileBytes(path.c_str()));
        } else if (verb == "quiet-held") {
            long long milliseconds = 0, line = 0;
            std::string chip;
            arguments >> milliseconds >> chip >> line;
            sleepMilliseconds(milliseconds);
            std::printf("held=%d\n", lineHeld(chip.c_str(), line) ? 1 : 0);
        } else if (verb == "toggle") {
            std::string path, press, release;
            long long count = 0, intervalUs = 0;
            arguments >> path >> count >> intervalUs >> press >> release;
            toggle(path, count, intervalUs, press, release);
            std::printf("ok\n");
        } else if (verb == "align") {
            long long periodUs = 0, afterUs = 0;
            arguments >> periodUs >> afterUs;
            const std::int64_t period = periodUs * 1000;
            const std::int64_t next = (monotonicNow() / period + 1) * period + afterUs * 1000;
            const timespec at{static_cast<time_t>(next / 1'000'000'000), static_cast<long>(next % 1'000'000'000)};
            while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
            }
            std::printf("ok\n");
        } else if (verb == "prepare") {
            std::string out, err, word;
            std::vector<std::string> words;
            arguments >> out >> err;
            while (arguments >> word) words.push_back(word);
            prepare(out, err, std::move(words));
            std::printf("ok\n");
        } else if (verb == "startup-window") {
            long long milliseconds = 0, line = 0;
            std::string chip, label;
            arguments >> milliseconds >> chip >> line >> std::ws;
            std::getline(arguments, label);
            const std::string begin = label + " begin", end = label + " end";
            mark(begin);
            spawnedChild = spawn();
            sleepMilliseconds(milliseconds);
            const bool held = lineHeld(chip.c_str(), line);
            mark(end);
            std::printf("held=%d\n", held ? 1 : 0);
        } else if (verb == "spawned") {
            if (spawnedChild > 0) {
                std::printf("pid=%d\n", static_cast<int>(spawnedChild));
            } else {
                std::printf("pid=\n");
            }
        } else if (verb == "reap") {
            long long pid = 0, seconds = 0;
            arguments >> pid >> seconds;
            reap(static_cast<pid_t>(pid), seconds);
        } else if (verb == "now") {
            std::printf("t=%lld\n", static_cast<long long>(monotonicNow()));
        } else {
            std::printf("unknown %s\n", std::string(verb).c_str());
        }
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "files" && argc == 3) return files(parseNumber(argv[2]));
    if (command == "serve" && argc == 2) return serve();
    if (command == "seed-random" && argc == 2) return seedRandom();
    if (command == "fence" && argc == 9) {
        return fence(argv[2], argv[3], parseNumber(argv[4]), parseNumber(argv[5]), parseNumber(argv[6]), argv[7],
                     argv[8]);
    }
    std::fprintf(stderr,
                 "usage: bench-probe files PID | fence PULL_FILE RUN_FILE SINCE_NS MAX_PAIRS INTERVAL_US PRESS RELEASE |"
                 " seed-random | serve\n");
    return 125;
}
