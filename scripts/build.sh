#!/usr/bin/env bash
# Builds the static executables, each with its unit tests:
#   build/linewatch        this machine
#   build-arm/linewatch    32-bit ARM boards from ARMv6 on (Raspberry Pi 1
#                          and Zero up), with the emulated board's guest tools
#   build-arm64/linewatch  64-bit ARM boards (aarch64)
# The host build's CTest also runs the ARM executables under qemu-user and
# on the emulated board; each cross build's CTest runs its unit tests under
# qemu-user. Warnings are errors in all three (LINEWATCH_WERROR). Extra
# arguments go to the host configure step.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh --for build

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DLINEWATCH_TESTS=ON -DLINEWATCH_WERROR=ON \
      -DLINEWATCH_ARM_EXECUTABLE="$PWD/build-arm/linewatch" -DLINEWATCH_ARM64_EXECUTABLE="$PWD/build-arm64/linewatch" \
      -DLINEWATCH_BOARD_TESTS=ON -DLINEWATCH_ARM_BUILD_DIR="$PWD/build-arm" \
      -DLINEWATCH_ARM64_BUILD_DIR="$PWD/build-arm64" "$@"
cmake --build build -j "$jobs"
cmake -S . -B build-arm -DCMAKE_BUILD_TYPE=Release -DLINEWATCH_TESTS=ON -DLINEWATCH_WERROR=ON -DLINEWATCH_GUEST_TOOLS=ON \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/arm-linux-gnueabi.cmake"
cmake --build build-arm -j "$jobs"
cmake -S . -B build-arm64 -DCMAKE_BUILD_TYPE=Release -DLINEWATCH_TESTS=ON -DLINEWATCH_WERROR=ON -DLINEWATCH_GUEST_TOOLS=ON \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake"
cmake --build build-arm64 -j "$jobs"
