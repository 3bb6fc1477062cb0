// Seccomp filters that make chosen system calls fail in the calling
// process, for faults a real kernel gives only in conditions a test cannot
// make (a file that takes nothing, a sleep a sandbox refuses).
#pragma once

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace linewatch::testing {

#if defined(__x86_64__)
inline constexpr std::uint32_t seccompArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
inline constexpr std::uint32_t seccompArch = AUDIT_ARCH_AARCH64;
#elif defined(__arm__)
inline constexpr std::uint32_t seccompArch = AUDIT_ARCH_ARM;
#else
inline constexpr std::uint32_t seccompArch = 0;
#endif

// Installs a filter for this process and its children. False where filters
// cannot be installed (qemu-user refuses them).
inline bool installSeccompFilter(std::vector<sock_filter> program) {
    if (seccompArch == 0) return false;
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
}

// Every listed system call gets the filter's answer `action`; the others
// go through.
inline bool filterSystemCalls(std::initializer_list<long> numbers, std::uint32_t action) {
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, seccompArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (const long number : numbers) {
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), 0, 1));
        program.push_back(BPF_STMT(BPF_RET | BPF_K, action));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    return installSeccompFilter(std::move(program));
}

// Every listed system call fails with error; the others go through.
inline bool refuseSystemCalls(std::initializer_list<long> numbers, int error) {
    return filterSystemCalls(numbers, SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(error));
}

// Any of the listed system calls ends the process (SIGSYS): for what must
// not be called at all, where a refusal could go unnoticed.
inline bool forbidSystemCalls(std::initializer_list<long> numbers) {
    return filterSystemCalls(numbers, SECCOMP_RET_KILL_PROCESS);
}

}  // namespace linewatch::testing
