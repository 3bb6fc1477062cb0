# The shipped executable for 64-bit ARM boards, Raspberry Pi 3, 4 and 5
# with a 64-bit system: Debian's aarch64 cross compiler
# (g++-aarch64-linux-gnu) with musl (scripts/fetch-musl.sh arm64) instead of
# glibc.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(LINEWATCH_CROSS aarch64-linux-gnu)
set(LINEWATCH_MUSL_TRIPLET aarch64-linux-musl)
# The test programs run under qemu-user; QEMU_CPU chooses the CPU.
find_program(QEMU_AARCH64 qemu-aarch64-static)
if(QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_AARCH64})
endif()
include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)
