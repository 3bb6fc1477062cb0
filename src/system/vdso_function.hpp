// Functions of the kernel's vDSO, the small shared object the kernel maps
// into every process so that some calls (reading a clock) need no system
// call, found by name.
#pragma once

#include <cstdint>
#include <string_view>

namespace linewatch {

// The address of the defined function `name` in the ELF image at `image`
// (a vDSO as the kernel mapped it), or 0 when there is no image, it is no
// ELF image of this process's class, or it has no symbol hash table or no
// such function.
std::uintptr_t findVdsoFunction(const void* image, std::string_view name);

// This process's vDSO (AT_SYSINFO_EHDR), or nullptr where the kernel (or an
// emulator) maps none.
const void* processVdso();

// The vDSO's clock_gettime that takes the kernel's 64-bit timespec, and the
// function that must be exported beside it for it to be trusted (empty:
// none). 32-bit ARM kernels before 5.8 (up to kernel commit 4405bdf3c57e)
// blank the names of the 32-bit functions where the vDSO cannot read the
// clock, but leave __vdso_clock_gettime64, which then answers wrongly: it
// is taken only where __vdso_clock_gettime is exported too, as musl does.
struct VdsoClockNames {
    std::string_view clock;
    std::string_view requiredBeside;
};
#if defined(__aarch64__)
inline constexpr VdsoClockNames vdsoClockNames{"__kernel_clock_gettime", ""};
#elif defined(__arm__)
inline constexpr VdsoClockNames vdsoClockNames{"__vdso_clock_gettime64", "__vdso_clock_gettime"};
#elif defined(__x86_64__)
inline constexpr VdsoClockNames vdsoClockNames{"__vdso_clock_gettime", ""};
#else
inline constexpr VdsoClockNames vdsoClockNames{"", ""};
#endif

// The clock's address in the image, or 0 where it is not there or not to
// be trusted.
std::uintptr_t findVdsoClock(const void* image, VdsoClockNames names);

}  // namespace linewatch
