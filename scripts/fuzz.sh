#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS
# seconds (default 60), from hand-made seeds and real zone files. Fails on
# any crash, hang, leak or sanitizer report; the input that caused it is
# kept in build-fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh --for fuzz

seconds=${FUZZ_SECONDS:-60}
build=build-fuzz

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DLINEWATCH_TESTS=OFF -DLINEWATCH_WERROR=ON -DLINEWATCH_SANITIZE= -DLINEWATCH_FUZZERS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzzers fuzz_seeds
# The fuzzers, as fuzz/CMakeLists.txt names them.
mapfile -t fuzzers < "$build/fuzz/fuzzers.txt"

# Seeds are made afresh each run; what the fuzzers find goes beside them in
# found/ and is kept, so that later runs here start from it.
corpus=$build/corpus
for fuzzer in "${fuzzers[@]}"; do
    rm -rf "$corpus/${fuzzer%_fuzzer}/seeds"
    mkdir -p "$corpus/${fuzzer%_fuzzer}"/{seeds,found}
done
mkdir -p "$build/artifacts" "$build/logs"
# Each fuzzer's seeds are in $corpus/NAME/seeds, NAME its name without
# "_fuzzer".
"$build/fuzz/fuzz_seeds" "$corpus/zone_reader/seeds" "$corpus/time_text/seeds"

# Real zone files, copied from this machine's tzdata rather than committed:
# offsets of odd minutes and seconds, negative and double summer time,
# skipped days, leap seconds (right/), and every file not of version 2.
zoneinfo=/usr/share/zoneinfo
seeds=$corpus/zone_reader/seeds
zones=(UTC Etc/GMT+12 Etc/GMT-14 Europe/Berlin Europe/London Europe/Dublin Europe/Moscow
       Europe/Lisbon America/New_York America/St_Johns America/Sao_Paulo America/Caracas
       America/Havana America/Juneau Africa/Casablanca Africa/Monrovia Asia/Kolkata
       Asia/Kathmandu Asia/Tehran Asia/Shanghai Australia/Lord_Howe Australia/Eucla
       Pacific/Chatham Pacific/Apia Pacific/Kiritimati Pacific/Honolulu Antarctica/Troll
       right/UTC right/Europe/Berlin right/America/New_York)
while IFS= read -r -d '' file; do
    if [ "$(head -c 4 "$file")" = TZif ] && [ "$(head -c 5 "$file" | tail -c 1 | tr '\0' 1)" != 2 ]; then
        zones+=("${file#"$zoneinfo"/}")
    fi
done < <(find "$zoneinfo" -path "$zoneinfo/right" -prune -o -type f -print0 | sort -z)
copied=0
for zone in "${zones[@]}"; do
    [ -f "$zoneinfo/$zone" ] || continue
    cp "$zoneinfo/$zone" "$seeds/tzdata-${zone//\//-}"
    copied=$((copied + 1))
done
# tzdata ships no version 1 files any more, but the legacy part of each
# file is one: its header and 32-bit block, with the version byte zeroed.
count() {  # the big-endian 32-bit count at byte offset $2 of file $1
    local b
    read -r -a b < <(od -An -v -tu1 -j "$2" -N 4 "$1")
    echo $(((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]))
}
for zone in Europe/Berlin America/New_York Australia/Lord_Howe right/UTC; do
    file=$zoneinfo/$zone
    [ -f "$file" ] || continue
    size=$((44 + $(count "$file" 32) * 5 + $(count "$file" 36) * 6 + $(count "$file" 40) +
            $(count "$file" 28) * 8 + $(count "$file" 24) + $(count "$file" 20)))
    { printf 'TZif\0'; head -c "$size" "$file" | tail -c +6; } >"$seeds/tzdata-v1-${zone//\//-}"
    copied=$((copied + 1))
done
echo "Seeded the zone reader with $copied zone files from $zoneinfo"
[ "$copied" -gt 0 ]

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# The fuzzers run side by side, one processor each. An input that takes a
# minute is a hang; a busy host does not make one take that long.
for fuzzer in "${fuzzers[@]}"; do
    name=${fuzzer%_fuzzer}
    echo "Fuzzing $fuzzer for $seconds s"
    "$build/fuzz/$fuzzer" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
        -detect_leaks=1 -print_final_stats=1 -artifact_prefix="$build/artifacts/$fuzzer-" \
        "$corpus/$name/found" "$corpus/$name/seeds" >"$build/logs/$fuzzer.log" 2>&1 &
    echo $! > "$build/logs/$fuzzer.pid"
done
failed=0
for fuzzer in "${fuzzers[@]}"; do
    log=$build/logs/$fuzzer.log
    status=0
    wait "$(cat "$build/logs/$fuzzer.pid")" || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -n 1)
    # A report that did not stop the run is a finding all the same.
    if [ "$status" -ne 0 ] || [ -z "$runs" ] ||
       grep -qE 'runtime error:|ERROR: (Address|Leak|UndefinedBehavior)Sanitizer|^SUMMARY: ' "$log"; then
        tail -n 60 "$log"
        echo "$fuzzer: FAILED (exit status $status) after ${runs:-an unknown number of} executions;" \
             "the input is in $build/artifacts, the whole log in $log"
        failed=1
    else
        grep '^Done [0-9]* runs' "$log" || true
        echo "$fuzzer: $runs executions in $seconds s, no findings"
    fi
done
exit "$failed"
