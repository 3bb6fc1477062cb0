#!/usr/bin/env bash
# scripts/build.sh [host] [arm] [arm64]: builds the static executables, each
# with its unit tests; with no argument all three:
#   host   build/linewatch        this machine
#   arm    build-arm/linewatch    32-bit ARM boards from ARMv6 on (Raspberry
#                                 Pi 1 and Zero up), with the emulated
#                                 board's guest tools
#   arm64  build-arm64/linewatch  64-bit ARM boards (aarch64), with the
#                                 guest tools
# The host build's CTest also runs the ARM executables under qemu-user and
# on the emulated boards; each cross build's CTest runs its unit tests under
# qemu-user. Warnings are errors in all three (LINEWATCH_WERROR). Extra
# configure arguments for the host build go in LINEWATCH_HOST_CMAKE_ARGS.
set -euo pipefail
cd "$(dirname "$0")/.."

trees=("$@")
[ ${#trees[@]} -gt 0 ] || trees=(host arm arm64)
for tree in "${trees[@]}"; do
    case $tree in
        host|arm|arm64) ;;
        *) echo "usage: scripts/build.sh [host] [arm] [arm64]" >&2; exit 2 ;;
    esac
done

scripts/install-packages.sh --for build

jobs=$(nproc)
common=(-DCMAKE_BUILD_TYPE=Release -DLINEWATCH_TESTS=ON -DLINEWATCH_WERROR=ON)
for tree in "${trees[@]}"; do
    echo "-- Building $tree"
    case $tree in
        host)
            # shellcheck disable=SC2086 # the extra arguments are words
            cmake -S . -B build "${common[@]}" \
                  -DLINEWATCH_ARM_EXECUTABLE="$PWD/build-arm/linewatch" \
                  -DLINEWATCH_ARM64_EXECUTABLE="$PWD/build-arm64/linewatch" \
                  -DLINEWATCH_BOARD_TESTS=ON -DLINEWATCH_ARM_BUILD_DIR="$PWD/build-arm" \
                  -DLINEWATCH_ARM64_BUILD_DIR="$PWD/build-arm64" ${LINEWATCH_HOST_CMAKE_ARGS:-}
            cmake --build build -j "$jobs" ;;
        arm)
            cmake -S . -B build-arm "${common[@]}" -DLINEWATCH_GUEST_TOOLS=ON \
                  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/arm-linux-gnueabi.cmake"
            cmake --build build-arm -j "$jobs" ;;
        arm64)
            cmake -S . -B build-arm64 "${common[@]}" -DLINEWATCH_GUEST_TOOLS=ON \
                  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake"
            cmake --build build-arm64 -j "$jobs" ;;
    esac
done
