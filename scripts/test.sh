#!/usr/bin/env bash
# The whole test suite, from a fresh Debian 12 machine: installs what it
# needs, builds for the host and for ARM, and runs every test through CTest
# (unit tests, the executables on this host and under qemu-user, and the
# acceptance scenarios on the emulated ARM board), then the release packages
# (reproducible, lintian-clean, installable); then the unit tests again
# under the sanitizers, each fuzzer for a minute, and the benchmark in its
# short mode (which fails only if it cannot measure).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh
file build/linewatch build-arm/linewatch
ctest --test-dir build --output-on-failure -j "$(nproc)"
# The release files. The 64-bit package is checked once there is a 64-bit
# build to make it from.
if [ -f build-arm64/CMakeCache.txt ]; then
    scripts/check-packages.sh
else
    echo "No build-arm64: checking the armhf package only"
    LINEWATCH_PACKAGE_ARCHES=armhf scripts/check-packages.sh
fi
scripts/sanitized-tests.sh
scripts/fuzz.sh
bench/run.sh --short
