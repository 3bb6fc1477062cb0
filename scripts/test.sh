#!/usr/bin/env bash
# The whole test suite, from a fresh Debian 12 machine: installs what it
# needs, builds for the host, 32-bit ARM and aarch64, and runs every test
# through CTest (unit tests, size budgets, the executables on this host and
# under qemu-user, the manual page, and the acceptance scenarios on the
# emulated boards; then each ARM build's unit tests under qemu-user, the
# 32-bit ones on an ARMv6 CPU); then the release packages (reproducible,
# lintian-clean, installable); then the unit tests again under the
# sanitizers, each fuzzer for a minute, and the benchmark in its short mode
# (which fails only if it cannot measure).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh
file build/linewatch build-arm/linewatch build-arm64/linewatch
ctest --test-dir build --output-on-failure -j "$(nproc)"
ctest --test-dir build-arm --output-on-failure -j "$(nproc)"
ctest --test-dir build-arm64 --output-on-failure -j "$(nproc)"
# The release files: reproducible, lintian-clean, installable.
scripts/check-packages.sh
scripts/sanitized-tests.sh
scripts/fuzz.sh
bench/run.sh --short
