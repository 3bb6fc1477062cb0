#!/usr/bin/env bash
# Builds linewatch for 32-bit ARM and runs it for its minute on an emulated
# ARM board (QEMU, Debian's armmp kernel, the kernel's GPIO simulator as
# /dev/gpiochip0), while a simulated button on line 17 is pressed and
# released now and then. Installs what it needs first. Ctrl-C stops it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh > /dev/null
echo "Starting the board (the first run also prepares its kernel and modules)..."
exec tests/board/boot.sh build-arm tests/board/demo/button.sh
