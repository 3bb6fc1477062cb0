# The shipped executable for 64-bit ARM boards, Raspberry Pi 3, 4 and 5
# with a 64-bit system: Debian's aarch64 cross compiler
# (g++-aarch64-linux-gnu) with musl (scripts/fetch-musl.sh arm64) instead of
# glibc.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(LINEWATCH_CROSS aarch64-linux-gnu)
set(LINEWATCH_MUSL_TRIPLET aarch64-linux-musl)
include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)
