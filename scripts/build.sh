#!/usr/bin/env bash
# scripts/build.sh [TREE]...: builds the static executables and the test
# programs, without running any (scripts/test.sh runs them); with no
# argument every tree:
#   host        build/            this machine, with the unit tests
#   arm         build-arm/        32-bit ARM with glibc: the unit tests, run
#                                 under qemu-user, and the emulated board's
#                                 guest tools
#   arm64       build-arm64/      the same for 64-bit ARM (aarch64)
#   arm-musl    build-arm-musl/   the shipped executable for 32-bit ARM boards
#                                 from ARMv6 on (Raspberry Pi 1 and Zero up),
#                                 on musl, with its size budget and the
#                                 unit tests on musl, run under qemu-user
#   arm64-musl  build-arm64-musl/ the same for 64-bit ARM boards
#   host-musl   build-host-musl/  this machine on musl, shipping nothing: the
#                                 unit tests on its kernel, those that
#                                 install a seccomp filter included
# The host build's CTest also runs the shipped executables under qemu-user
# and on the emulated boards. Warnings are errors everywhere
# (LINEWATCH_WERROR). Extra configure arguments for the host build go in
# LINEWATCH_HOST_CMAKE_ARGS.
set -euo pipefail
cd "$(dirname "$0")/.."

trees=("$@")
[ ${#trees[@]} -gt 0 ] || trees=(host arm arm64 arm-musl arm64-musl host-musl)
for tree in "${trees[@]}"; do
    case $tree in
        host|arm|arm64|arm-musl|arm64-musl|host-musl) ;;
        *) echo "usage: scripts/build.sh [host] [arm] [arm64] [arm-musl] [arm64-musl] [host-musl]" >&2; exit 2 ;;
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
                  -DLINEWATCH_ARM_EXECUTABLE="$PWD/build-arm-musl/linewatch" \
                  -DLINEWATCH_ARM64_EXECUTABLE="$PWD/build-arm64-musl/linewatch" \
                  -DLINEWATCH_BOARD_TESTS=ON -DLINEWATCH_ARM_BUILD_DIR="$PWD/build-arm" \
                  -DLINEWATCH_ARM64_BUILD_DIR="$PWD/build-arm64" \
                  -DLINEWATCH_ARM_MUSL_BUILD_DIR="$PWD/build-arm-musl" \
                  -DLINEWATCH_ARM64_MUSL_BUILD_DIR="$PWD/build-arm64-musl" ${LINEWATCH_HOST_CMAKE_ARGS:-}
            cmake --build build -j "$jobs" ;;
        arm)
            cmake -S . -B build-arm "${common[@]}" -DLINEWATCH_GUEST_TOOLS=ON \
                  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/arm-linux-gnueabi.cmake"
            cmake --build build-arm -j "$jobs" ;;
        arm64)
            cmake -S . -B build-arm64 "${common[@]}" -DLINEWATCH_GUEST_TOOLS=ON \
                  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake"
            cmake --build build-arm64 -j "$jobs" ;;
        arm-musl|arm64-musl|host-musl)
            case $tree in
                arm-musl) arch=armel toolchain=arm-linux-musleabi ;;
                arm64-musl) arch=arm64 toolchain=aarch64-linux-musl ;;
                host-musl) arch=amd64 toolchain=x86_64-linux-musl ;;
            esac
            musl_root=$(scripts/fetch-musl.sh "$arch")
            cmake -S . -B "build-$tree" -DCMAKE_BUILD_TYPE=Release -DLINEWATCH_WERROR=ON \
                  -DLINEWATCH_TESTS=ON -DLINEWATCH_MUSL_ROOT="$musl_root" \
                  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/$toolchain.cmake"
            cmake --build "build-$tree" -j "$jobs" ;;
    esac
done
echo "-- Built: ${trees[*]}. scripts/test.sh runs the tests."
