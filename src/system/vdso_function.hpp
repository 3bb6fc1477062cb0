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

}  // namespace linewatch
