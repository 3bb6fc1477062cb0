// launch [OPTION]... -- PROGRAM [ARG]...: runs PROGRAM in conditions that a
// plain shell cannot make:
//   --refuse NAME=ERRNO   the kernel answers the GPIO ioctl NAME with ERRNO
//                         (a seccomp filter; NAME: chip-info, v2-line-info,
//                         v2-get-line, v1-get-line-event), or, for NAME
//                         sleep, every clock_nanosleep
//   --user UID:GID        runs as that user and group, without supplementary groups
//   --stdout-nonblock     sets O_NONBLOCK on standard output
//   --stdout-pipe-size N  shrinks the pipe on standard output to N bytes
//   --default-signal N    gives signal N its default action back (a shell
//                         starts background jobs with SIGINT ignored)
//   --block-signal N      starts PROGRAM with signal N blocked, as a parent
//                         may leave it in the mask that a program inherits
//   --address-space KIB   starts PROGRAM with its address space limited to
//                         KIB KiB (RLIMIT_AS), as a container may
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "gpio_chip.hpp"

namespace {

#if defined(__arm__)
constexpr std::uint32_t thisArch = AUDIT_ARCH_ARM;
#elif defined(__x86_64__)
constexpr std::uint32_t thisArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t thisArch = AUDIT_ARCH_AARCH64;
#else
#error "unknown architecture for the seccomp filter"
#endif

struct Refusal {
    std::uint32_t request;
    std::uint32_t error;
};

std::uint32_t requestNamed(std::string_view name) {
    if (name == "chip-info") return GPIO_GET_CHIPINFO_IOCTL;
    if (name == "v2-line-info") return GPIO_V2_GET_LINEINFO_IOCTL;
    if (name == "v2-get-line") return GPIO_V2_GET_LINE_IOCTL;
    if (name == "v1-get-line-event") return GPIO_GET_LINEEVENT_IOCTL;
    std::fprintf(stderr, "launch: unknown ioctl name %.*s\n", static_cast<int>(name.size()), name.data());
    std::exit(125);
}

// The system calls of a sleep on a clock: 32-bit ARM has a second one for
// 64-bit times, which the C library tries first.
constexpr std::uint32_t sleepCalls[] = {
#ifdef SYS_clock_nanosleep_time64
    SYS_clock_nanosleep_time64,
#endif
    SYS_clock_nanosleep,
};

sock_filter statement(std::uint16_t code, std::uint32_t k) { return {code, 0, 0, k}; }
sock_filter jumpIfEqual(std::uint32_t k, std::uint8_t ifTrue, std::uint8_t ifFalse) {
    return {BPF_JMP | BPF_JEQ | BPF_K, ifTrue, ifFalse, k};
}

// ioctl(fd, request, ...) with a listed request, and each listed system
// call, fail with the chosen errno; every other system call goes through.
void installFilter(const std::vector<Refusal>& refusals, const std::vector<Refusal>& calls) {
    // The low 32 bits of the second argument, on a little-endian machine.
    constexpr std::uint32_t requestWord = offsetof(seccomp_data, args) + sizeof(std::uint64_t);
    std::vector<sock_filter> program = {
        statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        jumpIfEqual(thisArch, 1, 0),
        statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (const Refusal& call : calls) {
        program.push_back(jumpIfEqual(call.request, 0, 1));
        program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (call.error & SECCOMP_RET_DATA)));
    }
    program.push_back(jumpIfEqual(SYS_ioctl, 0, static_cast<std::uint8_t>(2 * refusals.size() + 1)));
    program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, requestWord));
    for (std::size_t i = 0; i < refusals.size(); ++i) {
        program.push_back(jumpIfEqual(refusals[i].request, 0, 1));
        program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (refusals[i].error & SECCOMP_RET_DATA)));
    }
    program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));

    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) < 0) guest::die("PR_SET_NO_NEW_PRIVS");
    if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) < 0) guest::die("seccomp");
}

void becomeUser(std::string_view ids) {
    const std::size_t colon = ids.find(':');
    if (colon == std::string_view::npos) {
        std::fprintf(stderr, "launch: --user takes UID:GID\n");
        std::exit(125);
    }
    const std::string uid(ids.substr(0, colon));
    const std::string gid(ids.substr(colon + 1));
    if (::setgroups(0, nullptr) < 0) guest::die("setgroups");
    if (::setgid(guest::parseUnsigned(gid.c_str())) < 0) guest::die("setgid");
    if (::setuid(guest::parseUnsigned(uid.c_str())) < 0) guest::die("setuid");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Refusal> refusals;
    std::vector<Refusal> calls;
    std::uint32_t addressSpaceKib = 0;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--") {
            ++i;
            break;
        } else if (option == "--refuse" && hasValue) {
            const std::string_view rule = argv[++i];
            const std::size_t equals = rule.find('=');
            if (equals == std::string_view::npos) {
                std::fprintf(stderr, "launch: --refuse takes NAME=ERRNO\n");
                return 125;
            }
            const std::string error(rule.substr(equals + 1));
            const std::uint32_t number = guest::parseUnsigned(error.c_str());
            if (rule.substr(0, equals) == "sleep") {
                for (const std::uint32_t call : sleepCalls) calls.push_back({call, number});
            } else {
                refusals.push_back({requestNamed(rule.substr(0, equals)), number});
            }
        } else if (option == "--user" && hasValue) {
            becomeUser(argv[++i]);
        } else if (option == "--stdout-nonblock") {
            const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
            if (flags < 0 || ::fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK) < 0) guest::die("O_NONBLOCK");
        } else if (option == "--stdout-pipe-size" && hasValue) {
            const unsigned size = guest::parseUnsigned(argv[++i]);
            if (::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(size)) < 0) guest::die("F_SETPIPE_SZ");
        } else if (option == "--default-signal" && hasValue) {
            const int signal = static_cast<int>(guest::parseUnsigned(argv[++i]));
            if (std::signal(signal, SIG_DFL) == SIG_ERR) guest::die("signal");
        } else if (option == "--address-space" && hasValue) {
            addressSpaceKib = guest::parseUnsigned(argv[++i]);
        } else if (option == "--block-signal" && hasValue) {
            sigset_t blocked;
            sigemptyset(&blocked);
            if (sigaddset(&blocked, static_cast<int>(guest::parseUnsigned(argv[++i]))) < 0 ||
                sigprocmask(SIG_BLOCK, &blocked, nullptr) < 0) {
                guest::die("sigprocmask");
            }
        } else {
            std::fprintf(stderr, "launch: unknown option %s\n", argv[i]);
            return 125;
        }
    }
    if (i >= argc) {
        std::fprintf(stderr, "usage: launch [OPTION]... -- PROGRAM [ARG]...\n");
        return 125;
    }
    if (!refusals.empty() || !calls.empty()) installFilter(refusals, calls);
    // Last: this program's own mappings are made by now, and the limit is
    // for PROGRAM's.
    if (addressSpaceKib != 0) {
        const rlimit limit{static_cast<rlim_t>(addressSpaceKib) * 1024, static_cast<rlim_t>(addressSpaceKib) * 1024};
        if (::setrlimit(RLIMIT_AS, &limit) < 0) guest::die("setrlimit");
    }
    ::execvp(argv[i], argv + i);
    guest::die(argv[i]);
}
