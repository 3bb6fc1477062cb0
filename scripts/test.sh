#!/usr/bin/env bash
# The whole test suite, from a fresh Debian 12 machine: installs what it
# needs, builds for the host, 32-bit ARM and aarch64, and runs every test:
# the unit tests, size budgets, the executables on this host and under
# qemu-user, the manual page, each ARM build's unit tests under qemu-user
# (the 32-bit ones on an ARMv6 CPU), the acceptance scenarios on the
# emulated boards, the release packages (reproducible, lintian-clean,
# installable), the unit tests again under the sanitizers, each fuzzer for a
# minute, and the benchmark in its short mode (which fails only if it
# cannot measure).
#
# Steps that wait more than they compute run beside those that compute:
# the boards' kernels are fetched while the builds run, and the packages'
# boards watch their minutes while the sanitizers build. Each step's start
# is printed with the seconds since the start.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)
jobs=$(nproc)
logs=build-logs
step() {
    echo "== $(( $(date +%s) - started )) s: $*"
}

step "Installing what the tests need"
scripts/install-packages.sh --for build --for board --for packaging --for fuzz --for bench
rm -rf "$logs"
mkdir -p "$logs"

# in_background NAME COMMAND...: runs a step beside the others, into its log.
in_background() {
    local name=$1
    shift
    "$@" > "$logs/$name.log" 2>&1 &
    echo $! > "$logs/$name.pid"
}
# finish NAME: waits for a background step and shows its log; fails with it.
finish() {
    local name=$1 status=0
    wait "$(cat "$logs/$name.pid")" || status=$?
    step "$name (ran in the background), its log:"
    cat "$logs/$name.log"
    if [ "$status" -ne 0 ]; then
        echo "FAILED: $name (status $status)"
        exit "$status"
    fi
}

step "Preparing the boards' kernels, in the background"
in_background prepare-boards tests/board/prepare.sh --all

step "Building"
scripts/build.sh
file build/linewatch build-arm/linewatch build-arm64/linewatch

step "Unit tests, size budgets, the executables and the manual page"
ctest --test-dir build --output-on-failure -j "$jobs" -LE board
ctest --test-dir build-arm --output-on-failure -j "$jobs"
ctest --test-dir build-arm64 --output-on-failure -j "$jobs"

finish prepare-boards
# A board waits for its clock, its minute and its toggling button more than
# it computes: twice as many boards as processors keep the processors busy.
step "The acceptance scenarios on the emulated boards"
ctest --test-dir build --output-on-failure -j "$((2 * jobs))" -L board

# The release files: reproducible, lintian-clean, installable.
in_background packages scripts/check-packages.sh
step "The unit tests under the sanitizers"
scripts/sanitized-tests.sh
finish packages
step "The fuzzers"
scripts/fuzz.sh
step "The benchmark, short"
bench/run.sh --short
step "All passed"
