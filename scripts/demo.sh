#!/usr/bin/env bash
# Builds linewatch for 32-bit ARM and runs it for its minute on an emulated
# ARM board (QEMU, Debian's armmp kernel, the kernel's GPIO simulator as
# /dev/gpiochip0), while a simulated button on line 17 is pressed and
# released now and then. Installs what it needs first. Ctrl-C stops it.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== Installing what the demo needs (only what is missing)"
scripts/install-packages.sh --for build --for board
# Only the executable and the board's tools, without the unit tests.
echo "== Building linewatch and the board's tools for 32-bit ARM (build-demo)"
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DLINEWATCH_TESTS=OFF -DLINEWATCH_GUEST_TOOLS=ON \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/arm-linux-gnueabi.cmake" > /dev/null
cmake --build build-demo -j "$(nproc)"
echo "== Starting the board (the first run also prepares its kernel and modules, about a minute)"
exec board/boot.sh build-demo board/demo/button.sh
