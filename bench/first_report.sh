#!/usr/bin/env bash
# bench/first_report.sh [--board] [--board-log LOG]: what linewatch's first
# edge report costs after each part of the preparation before the line
# request, in figures a real board has too. first-report-probe
# (bench/first_report_probe.cpp) does what linewatch does up to its second
# report, after one of these preparations:
#   none         nothing
#   arena        one malloc arena for both threads (what linewatch does)
#   lines        made-up report lines rendered once (what it no longer does)
#   arena,lines  both
# On this machine, with edge records from a pipe and TZ=Europe/Berlin:
# instructions under callgrind (of the preparation, of the first report and
# of a later one), the first report's system calls under strace (where
# strace is installed), and its minor page faults, the median and range of
# FIRST_REPORT_RUNS fresh processes (default 8). With --board, also the
# first report's minor page faults on the emulated ARM board (armmp-6.1, the
# 32-bit executable, a real edge on line 17 of the simulated chip, the same
# number of rounds); --board-log reads them from the console log of such a
# boot instead. Prints a Markdown table; the work goes to build-first-report/.
set -euo pipefail
cd "$(dirname "$0")/.."

board=0
board_log=
while [ $# -gt 0 ]; do
    case $1 in
        --board) board=1; shift ;;
        --board-log) board_log=$2; shift 2 ;;
        *) echo "usage: bench/first_report.sh [--board] [--board-log LOG]" >&2; exit 2 ;;
    esac
done
runs=${FIRST_REPORT_RUNS:-8}
preparations="none arena lines arena,lines"
out=$PWD/build-first-report
mkdir -p "$out"

scripts/install-packages.sh --for build --for bench >&2
cmake -S . -B "$out/host" -DCMAKE_BUILD_TYPE=Release -DLINEWATCH_TESTS=OFF \
      -DLINEWATCH_FIRST_REPORT_PROBE=ON > "$out/host.log"
cmake --build "$out/host" -j "$(nproc)" --target first-report-probe >> "$out/host.log"
probe=$out/host/first-report-probe

# The median of the numbers on standard input (the lower one of two) and
# their range.
spread() {
    sort -n | awk '{ value[NR] = $1 }
                   END { print NR ? value[int((NR + 1) / 2)] " (" value[1] "–" value[NR] ")" : "—" }'
}

# The inclusive instruction count of a function, from callgrind's output
# (0 when it ran none).
instructions() {  # instructions OUTPUT FUNCTION
    callgrind_annotate --inclusive=yes --threshold=100 "$1" |
        awk -v name="$2(" 'index($0, name) { gsub(",", "", $1); found = $1; exit } END { print found + 0 }'
}

# The event thread's system calls from the end of its first read of a
# record to the start of the next: the first report's. The probe's own
# getrusage calls are left out.
first_report_calls() {  # first_report_calls STRACE_OUTPUT
    awk '
        $2 ~ /^read\(3,/ && thread == "" { thread = $1 }
        $1 != thread { next }
        state == 0 && / = 48$/ { state = 1; next }
        state == 1 && $2 ~ /^read\(3,/ { state = 2 }
        state == 1 && $2 !~ /^(<|---|\+\+\+|getrusage\()/ { sub(/\(.*/, "", $2); calls = calls " " $2; count++ }
        END { print count + 0 ":" calls }
    ' "$1"
}

for parts in $preparations; do
    TZ=Europe/Berlin valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.$parts" \
        "$probe" "$parts" pipe > /dev/null 2> "$out/callgrind.$parts.err"
    echo "$(instructions "$out/callgrind.$parts" prepare) $(instructions "$out/callgrind.$parts" firstReport)" \
         "$(instructions "$out/callgrind.$parts" laterReport)" > "$out/instructions.$parts"
    if command -v strace > /dev/null; then
        TZ=Europe/Berlin strace -f -qq -o "$out/strace.$parts" "$probe" "$parts" pipe > /dev/null 2>&1
        first_report_calls "$out/strace.$parts" > "$out/calls.$parts"
    else
        echo "—:" > "$out/calls.$parts"
    fi
    : > "$out/faults.$parts"
done
# Fresh processes, each preparation in turn, so that a busy spell of the
# host falls on all of them alike.
for _ in $(seq "$runs"); do
    for parts in $preparations; do
        TZ=Europe/Berlin "$probe" "$parts" pipe 2>&1 > /dev/null |
            sed -n 's/^first minflt=\([0-9]*\) .*/\1/p' >> "$out/faults.$parts"
    done
done

if [ "$board" = 1 ]; then
    echo "Booting the emulated board; this takes a few minutes" >&2
    cmake -S . -B "$out/arm" -DCMAKE_BUILD_TYPE=Release -DLINEWATCH_TESTS=OFF -DLINEWATCH_GUEST_TOOLS=ON \
          -DLINEWATCH_FIRST_REPORT_PROBE=ON -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/arm-linux-gnueabi.cmake" > "$out/arm.log"
    cmake --build "$out/arm" -j "$(nproc)" >> "$out/arm.log"
    rm -rf "$out/root"
    mkdir -p "$out/root/bin"
    cp "$out/arm/first-report-probe" "$out/root/bin/"
    board_log=$out/board.log
    BOARD_EXTRA_ROOT=$out/root tests/board/boot.sh --set FIRST_REPORT_RUNS="$runs" \
        "$out/arm" bench/guest/first_report.sh "$board_log" >&2
fi
if [ -n "$board_log" ] && grep -q '^@@@ first-report .* failed' "$board_log"; then
    grep '^@@@ first-report .* failed' "$board_log" >&2
    exit 1
fi

echo "| Preparation | Its instructions | First report: instructions | Later report: instructions" \
     "| First report: system calls | First report: minor faults, this machine" \
     "| First report: minor faults, ARM board |"
echo "|---|---:|---:|---:|---|---:|---:|"
for parts in $preparations; do
    read -r prepared first later < "$out/instructions.$parts"
    calls=$(cat "$out/calls.$parts")
    on_board=—
    if [ -n "$board_log" ]; then
        on_board=$(sed -n "s/^@@@ first-report $parts first minflt=\([0-9]*\) .*/\1/p" "$board_log" | tr -d '\r' | spread)
    fi
    echo "| $parts | $prepared | $first | $later | ${calls%%:*} (${calls#*: }) | $(spread < "$out/faults.$parts")" \
         "| $on_board |"
done
echo
echo "Instructions: callgrind on this machine ($(uname -m)), one run each. System calls: strace, one run each." \
     "Minor page faults: getrusage(RUSAGE_THREAD) of the event thread around the report, median (range) of $runs runs."
