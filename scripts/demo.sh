#!/usr/bin/env bash
# Builds the 32-bit ARM executable that ships (musl) and runs it for its
# minute on an emulated ARM board (QEMU, Debian's armmp kernel, the
# kernel's GPIO simulator as /dev/gpiochip0), while a simulated button on
# line 17 is pressed and released now and then. Installs what it needs
# first. Ctrl-C stops it.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

echo "== Installing what the demo needs (only what is missing)"
scripts/install-packages.sh --for build --for board
# The executable as it ships, without the unit tests; the board's own tools
# (the button, the clock) come from a glibc build.
echo "== Building linewatch for 32-bit ARM as it ships (build-demo-musl) and the board's tools (build-demo)"
musl_root=$(scripts/fetch-musl.sh armel)
cmake -S . -B build-demo-musl -DCMAKE_BUILD_TYPE=Release -DLINEWATCH_TESTS=OFF -DLINEWATCH_MUSL_ROOT="$musl_root" \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/arm-linux-musleabi.cmake" > /dev/null
cmake --build build-demo-musl -j "$jobs" --target board_programs
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DLINEWATCH_TESTS=OFF -DLINEWATCH_GUEST_TOOLS=ON \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/arm-linux-gnueabi.cmake" > /dev/null
cmake --build build-demo -j "$jobs" --target board_programs
echo "== Starting the board (the first run also prepares its kernel and modules, about a minute)"
exec board/boot.sh --programs build-demo-musl build-demo board/demo/button.sh
