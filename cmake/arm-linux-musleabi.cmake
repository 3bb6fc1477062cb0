# The shipped executable for every 32-bit ARM board from ARMv6 on, the
# Raspberry Pi 1 and Zero included: Debian's armel cross compiler
# (g++-arm-linux-gnueabi; ARMv5TE with the soft-float ABI, which every later
# CPU runs, under 32-bit and 64-bit kernels) with musl (scripts/fetch-musl.sh
# armel) instead of glibc.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(LINEWATCH_CROSS arm-linux-gnueabi)
set(LINEWATCH_MUSL_TRIPLET arm-linux-musleabi)
# The test programs run under qemu-user; QEMU_CPU chooses the CPU.
find_program(QEMU_ARM qemu-arm-static)
if(QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_ARM})
endif()
include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)
