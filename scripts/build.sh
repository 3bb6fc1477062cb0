#!/usr/bin/env bash
# Builds the static executable for this machine (build/linewatch) and for
# 32-bit ARM boards (build-arm/linewatch). Extra arguments go to the host
# configure step.
set -euo pipefail
cd "$(dirname "$0")/.."

# tzdata and libc-bin's zic: the zone tests read the system's zone files
# and make slim ones; mandoc and groff lint the manual page.
scripts/install-packages.sh cmake make g++ libgtest-dev g++-arm-linux-gnueabihf qemu-user-static file python3 \
    tzdata libc-bin mandoc groff-base

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DLINEWATCH_TESTS=ON -DLINEWATCH_ARM_EXECUTABLE="$PWD/build-arm/linewatch" \
      -DLINEWATCH_BOARD_TESTS=ON -DLINEWATCH_ARM_BUILD_DIR="$PWD/build-arm" "$@"
cmake --build build -j "$jobs"
cmake -S . -B build-arm -DCMAKE_BUILD_TYPE=Release -DLINEWATCH_TESTS=OFF -DLINEWATCH_GUEST_TOOLS=ON \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/arm-linux-gnueabihf.cmake"
cmake --build build-arm -j "$jobs"
