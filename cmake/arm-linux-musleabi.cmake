# The shipped executable for every 32-bit ARM board from ARMv6 on, the
# Raspberry Pi 1 and Zero included: Debian's armel cross compiler
# (g++-arm-linux-gnueabi; the soft-float ABI, which every later CPU runs,
# under 32-bit and 64-bit kernels) with musl (scripts/fetch-musl.sh armel)
# instead of glibc. Debian builds both for ARMv5TE. The program's own code
# is built for ARMv6, the oldest CPU it runs on (the Pi 1's ARM1176): its
# loads and stores may be unaligned, so that a small copy is a few of them
# instead of a byte at a time or a call of memcpy. The code has no atomic
# read-modify-write and no barrier, whose ARMv6 forms ARMv8 CPUs trap.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(LINEWATCH_CROSS arm-linux-gnueabi)
set(LINEWATCH_MUSL_TRIPLET arm-linux-musleabi)
# The test programs run under qemu-user; QEMU_CPU chooses the CPU.
find_program(QEMU_ARM qemu-arm-static)
if(QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_ARM})
endif()
set(LINEWATCH_TARGET_OPTIONS -march=armv6)
include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)
