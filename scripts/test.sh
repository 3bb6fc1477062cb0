#!/usr/bin/env bash
# scripts/test.sh [STEP]: the test suite from a fresh Debian 12 machine. It
# installs what the step needs, builds what it tests, and runs it; a step
# builds what it needs itself, so any one can be run alone. The steps, in
# the order the whole run (the default, `all`) takes them:
#   quick       the host build and its tests: unit tests, the executable, the
#               manual page, and that every board scenario has a judge
#   arm         the ARM builds: the unit tests under qemu-user on glibc and
#               on musl (the 32-bit ones on an ARMv6 CPU, on musl also on
#               an ARMv7 one), the shipped musl ones' size budgets, both
#               executables under qemu-user; and the unit tests on musl on
#               this machine's kernel, which runs the seccomp filters that
#               qemu-user refuses
#   compilers   the build and the unit tests with Debian 13's compilers
#               (g++ 14, CMake 3.31), in a root of its packages
#   boards      the acceptance scenarios on the emulated boards
#   packages    the release files: reproducible, lintian-clean, installable
#   sanitizers  the unit tests under AddressSanitizer with
#               UndefinedBehaviorSanitizer, and ThreadSanitizer
#   fuzzers     each fuzzer for a minute
#   bench       the benchmark in its short mode (fails only if it cannot
#               measure)
# In the whole run, steps that wait more than they compute run beside those
# that compute: the boards' kernels are prepared while the builds run, and
# the packages' boards watch their minutes while the sanitizers build, and
# Debian 13's compilers build while the boards run. Each
# step's start is printed with the seconds since the start.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)
jobs=$(nproc)
logs=build-logs
steps="quick arm compilers boards packages sanitizers fuzzers bench"
wanted=${1:-all}
[ "$wanted" = all ] && wanted=$steps
for name in $wanted; do
    case " $steps " in
        *" $name "*) ;;
        *) echo "usage: scripts/test.sh [all|${steps// /|}]" >&2; exit 2 ;;
    esac
done

step() {
    echo "== $(( $(date +%s) - started )) s: $*"
}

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

# Each tree is built once per run, by the first step that needs it.
built=" "
build() {
    local tree
    for tree in "$@"; do
        case $built in *" $tree "*) continue ;; esac
        scripts/build.sh "$tree"
        built="$built$tree "
    done
}

step_quick() {
    step "quick: building for this machine"
    build host
    step "quick: unit tests, the executable, the manual page, scenarios and judges"
    ctest --test-dir build --output-on-failure -j "$jobs" -LE '^(board|arm)$'
}

step_arm() {
    step "arm: building for 32-bit ARM and aarch64"
    build host arm arm64 arm-musl arm64-musl host-musl
    file build/linewatch build-arm-musl/linewatch build-arm64-musl/linewatch
    step "arm: the ARM executables under qemu-user, size budgets, the ARM unit tests"
    ctest --test-dir build --output-on-failure -j "$jobs" -L '^arm$'
    ctest --test-dir build-arm-musl --output-on-failure -j "$jobs"
    ctest --test-dir build-arm64-musl --output-on-failure -j "$jobs"
    ctest --test-dir build-host-musl --output-on-failure -j "$jobs"
    ctest --test-dir build-arm --output-on-failure -j "$jobs"
    ctest --test-dir build-arm64 --output-on-failure -j "$jobs"
}

step_compilers() {
    step "compilers: the build and the unit tests with Debian 13's compilers"
    scripts/newer-compilers.sh
}

step_boards() {
    build host arm arm64 arm-musl arm64-musl
    if [ -f "$logs/prepare-boards.pid" ]; then
        finish prepare-boards
    else
        step "boards: preparing the boards' kernels"
        board/prepare.sh --all
    fi
    # A board waits for its clock, its minute and its toggling button more
    # than it computes: four boards per processor keep the processors
    # busy, two per processor while the races run (each takes two slots).
    step "boards: the acceptance scenarios on the emulated boards"
    ctest --test-dir build --output-on-failure -j "$((4 * jobs))" -L '^board$'
}

step_packages() {
    build arm arm64 arm-musl arm64-musl
    step "packages: the release files"
    scripts/check-packages.sh
}

step_sanitizers() {
    step "sanitizers: the unit tests under the sanitizers"
    scripts/sanitized-tests.sh
}

step_fuzzers() {
    step "fuzzers: each fuzzer for ${FUZZ_SECONDS:-60} s"
    scripts/fuzz.sh
}

step_bench() {
    step "bench: the benchmark, short"
    bench/run.sh --short
}

parts=(--for build)
for name in $wanted; do
    case $name in
        compilers) parts+=(--for compilers) ;;
        boards) parts+=(--for board) ;;
        packages) parts+=(--for packaging --for board) ;;
        fuzzers) parts+=(--for fuzz) ;;
        bench) parts+=(--for board --for bench) ;;
    esac
done
step "Installing what the tests need"
scripts/install-packages.sh "${parts[@]}"
rm -rf "$logs"
mkdir -p "$logs"

if [ "$wanted" = "$steps" ]; then
    # The whole run: the quick step first, then the rest, with the waiting
    # work beside the computing.
    step "Preparing the boards' kernels, in the background"
    in_background prepare-boards board/prepare.sh --all
    step_quick
    step_arm
    in_background compilers step_compilers
    step_boards
    finish compilers
    in_background packages step_packages
    step_sanitizers
    finish packages
    step_fuzzers
    step_bench
else
    for name in $wanted; do
        "step_$name"
    done
fi
step "All passed: $wanted"
