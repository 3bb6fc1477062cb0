#!/usr/bin/env bash
# The unit tests again under the sanitizers: AddressSanitizer with
# UndefinedBehaviorSanitizer for all of them, ThreadSanitizer for those that
# run threads (the label "threads", tests/CMakeLists.txt). Every build stops
# at its first report; warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
for sanitizers in address,undefined thread; do
    dir=build-${sanitizers//,/-}
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DLINEWATCH_TESTS=ON -DLINEWATCH_WERROR=ON -DLINEWATCH_SANITIZE="$sanitizers" >/dev/null
    cmake --build "$dir" -j "$jobs" --target unit_tests linewatch
done

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS=halt_on_error=1
ctest --test-dir build-address-undefined --output-on-failure -j "$jobs"
ctest --test-dir build-thread --output-on-failure -j "$jobs" -L threads
