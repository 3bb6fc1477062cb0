#!/usr/bin/env bash
# bench/run.sh [--short]: measures the executables that ship beside peers
# that watch a GPIO line too, each on an emulated board of its own:
#   arm    the 32-bit executable (build-arm, ARMv6 and later) on the armmp
#          board (armmp-6.1: qemu-system-arm, an ARMv7 CPU)
#   arm64  the aarch64 executable (build-arm64) on the arm64 board
#          (arm64-6.1: qemu-system-aarch64, a Cortex-A72)
# The peers, built or fetched for the board's architecture: gpiomon
# (Debian's gpiod 1.6.3, dynamic; armhf on the 32-bit board) and the
# kernel's tools/gpio/gpio-event-mon (built static here with the
# executable's own toolchain), once as it comes and once with its standard
# output line-buffered. Prints one table per board with linewatch's ratio
# to each peer, and the instructions of a report line on this machine; all
# of it also goes to build-bench/results.md.
#
# It builds what it needs, fetches the peers and strace (never installed on
# this machine), boots each board once and runs every measurement for the
# programs in turn on line 17 (bench/guest/bench.sh), then counts a report
# line's instructions on this machine under callgrind. The boards'
# /etc/localtime is Europe/Berlin, so linewatch loads a real zone at its
# first report, as on a board set up for its place.
#
# Then it counts instructions on each board (bench/count): boots that
# repeat instruction for instruction (-icount, a fixed RTC, no random seeds
# in the device tree, norandmaps, the same root archive bytes), with a QEMU
# TCG plugin of our own (bench/count/instruction_count.c, built here
# against the qemu-plugin.h of Debian's qemu source, fetched once by
# bench/count/fetch_plugin_header.sh) that counts user-space and kernel
# instructions apart and writes the running totals whenever bench-probe
# executes its marker instruction. bench/guest/count.sh marks windows
# around each program's start-up, first report, a later edge, bursts of
# COUNT_EDGES edges 3 ms apart and of none, 10 s idle and bursts that
# count lost edges, each for no program ("none") too; bench/count_report.py
# turns the differences into instructions per edge (user, kernel, total),
# first report, start-up and idle, with the ratio to each peer, printed and
# written to build-bench/counts.md. Full mode counts in three boots per
# board (each with its work at another offset against the kernel's
# background: COUNT_OFFSETS_US), --short in one.
# --short (or BENCH_SHORT=1) uses small counts, for CI: the figures are
# then rough; the run only fails when the benchmark itself breaks.
# BENCH_TIMING=0 leaves out the timed runs and callgrind, BENCH_COUNT=0 the
# counting.
# BENCH_BOARDS="arm arm64" (the default) chooses the boards. The sizes can
# be overridden through the environment (see below), and
# BENCH_EXTRA_PROGRAMS="NAME=EXECUTABLE ..." adds programs run the same way
# (a changed linewatch, say) as further columns, each on the board of its
# architecture (a 32-bit ARM or an aarch64 executable).
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."
project=$PWD
started=$(date +%s)

short=${BENCH_SHORT:-0}
for argument in "$@"; do
    case $argument in
        --short) short=1 ;;
        *) echo "usage: bench/run.sh [--short]" >&2; exit 2 ;;
    esac
done
if [ "$short" = 1 ]; then
    mode=short
    # Every kind of run once per program and board; of the bursts, the
    # fastest and the slowest (one in between runs the same steps again).
    : "${IDLE_SECONDS:=3}" "${BURST_EDGES:=300}" "${BURST_RUNS:=1}" "${BURST_INTERVALS:=0 1000}"
    : "${LATENCY_EDGES:=40}" "${LATENCY_INTERVAL_US:=20000}" "${LATENCY_RUNS:=1}" "${RENDER_LINES:=2000}"
    : "${SYSCALL_EDGES:=20}"
    : "${COUNT_EDGES:=100}" "${COUNT_ROUNDS:=1}" "${COUNT_STARTS:=2}" "${COUNT_OFFSETS_US:=0}"
else
    mode=full
    : "${IDLE_SECONDS:=10}" "${BURST_EDGES:=3000}" "${BURST_RUNS:=5}" "${BURST_INTERVALS:=0 100 1000}"
    : "${LATENCY_EDGES:=300}" "${LATENCY_INTERVAL_US:=20000}" "${LATENCY_RUNS:=5}" "${RENDER_LINES:=20000}"
    : "${SYSCALL_EDGES:=100}"
    : "${COUNT_EDGES:=1000}" "${COUNT_ROUNDS:=2}" "${COUNT_STARTS:=5}" "${COUNT_OFFSETS_US:=0 3333 6667}"
fi
# The counting's windows (bench/guest/count.sh); idle time costs the
# counting boots no time on this machine. Edges come in pairs (press and
# release), so the line ends each window as it began.
: "${COUNT_INTERVAL_US:=3000}" "${COUNT_IDLE_SECONDS:=10}" "${COUNT_LOSS_EDGES:=300}" "${COUNT_LOSS_INTERVALS:=0 1000}"
: "${COUNT_START_MS:=500}" "${COUNT_SETTLE_MS:=10}"
if [ $((COUNT_EDGES % 2)) -ne 0 ] || [ $((COUNT_LOSS_EDGES % 2)) -ne 0 ]; then
    echo "bench/run.sh: COUNT_EDGES and COUNT_LOSS_EDGES must be even" >&2
    exit 2
fi
timing=${BENCH_TIMING:-1} counting=${BENCH_COUNT:-1}
# Under strace a program is far slower: 100 ms between edges lets it take
# each edge alone; the bursts show what it does when edges queue up.
: "${SAMPLE_MS:=10}" "${SYSCALL_INTERVALS:=100000 0}"

out=$project/build-bench
mkdir -p "$out"
boards=${BENCH_BOARDS:-arm arm64}

# What each board runs: its kernel (tests/board/prepare.sh), the build
# whose executable and guest tools it gets, the toolchain of the
# benchmark's programs, the Debian architecture of the fetched peers, and
# the ELF machine number of its executables.
board_settings() {  # board_settings BOARD: sets kernel, build, toolchain, peers_arch, machine
    case $1 in
        arm) kernel=armmp-6.1 build=build-arm toolchain=arm-linux-gnueabi peers_arch=armhf machine=40 ;;
        arm64) kernel=arm64-6.1 build=build-arm64 toolchain=aarch64-linux-gnu peers_arch=arm64 machine=183 ;;
        *) echo "bench/run.sh: unknown board $1 (BENCH_BOARDS: arm, arm64)" >&2; exit 2 ;;
    esac
}
for board in $boards; do board_settings "$board"; done

echo "== Building linewatch (host and ARM) and the benchmark's programs"
scripts/build.sh > "$out/build.log" 2>&1 || { tail -n 40 "$out/build.log"; exit 1; }
scripts/install-packages.sh --for bench
cmake -S bench -B "$out/host" -DLINEWATCH_WERROR=ON -DLINEWATCH_CORE_LIBRARY="$project/build/liblinewatch_core.a" \
      > "$out/host.log"
cmake --build "$out/host" -j "$(nproc)" >> "$out/host.log"
if [ "$counting" = 1 ]; then
    plugin_header=$(bench/count/fetch_plugin_header.sh)
    mkdir -p "$out/count"
    gcc -shared -fPIC -O2 -std=gnu11 -Wall -Wextra -Wpedantic -Werror -I"$plugin_header" \
        bench/count/instruction_count.c -o "$out/count/instruction_count.so"
fi
for board in $boards; do
    board_settings "$board"
    board_dir=$(tests/board/prepare.sh "$kernel")
    mkdir -p "$out/$board"
    cmake -S bench -B "$out/$board/programs" -DCMAKE_TOOLCHAIN_FILE="$project/cmake/$toolchain.cmake" \
          -DLINEWATCH_WERROR=ON -DLINEWATCH_TOOLS_GPIO="$board_dir/tools-gpio" > "$out/$board/programs.log"
    cmake --build "$out/$board/programs" -j "$(nproc)" >> "$out/$board/programs.log"
done

report_boards=()
count_boots=()
count_seconds=0
for board in $boards; do
    board_settings "$board"
    echo "== The $board board ($kernel, $build/linewatch): fetching gpiomon, strace and their libraries" \
         "(Debian $peers_arch packages, unpacked only)"
    bench/peers.sh "$out/peers-$peers_arch" "$peers_arch"

    # What the board gets besides the project's own programs.
    root=$out/$board/root
    rm -rf "$root"
    mkdir -p "$root/bin" "$root/bench" "$root/etc"
    cp -a "$out/peers-$peers_arch/root"/. "$root/"
    cp "$out/$board/programs/bench-probe" "$out/$board/programs/gpio-event-mon" \
       "$out/$board/programs/gpio-event-mon-lines" "$root/bin/"
    cp /usr/share/zoneinfo/Europe/Berlin "$root/etc/localtime"
    programs="linewatch gpiomon gpio_event_mon gpio_event_mon_lines"
    commands='COMMAND_linewatch="linewatch"
COMMAND_gpiomon="/usr/bin/gpiomon -b -B pull-up gpiochip0 17"
COMMAND_gpio_event_mon="gpio-event-mon -n gpiochip0 -o 17"
COMMAND_gpio_event_mon_lines="gpio-event-mon-lines -n gpiochip0 -o 17"'
    for extra in ${BENCH_EXTRA_PROGRAMS:-}; do
        name=${extra%%=*} file=${extra#*=}
        case $file in /*) ;; *) file=$caller/$file ;; esac
        # e_machine, two bytes at offset 18 of the ELF header: 40 is 32-bit
        # ARM, 183 aarch64.
        [ "$(od -An -tu2 -j18 -N2 "$file" | tr -d ' ')" = "$machine" ] || continue
        mkdir -p "$root/extra"
        cp "$file" "$root/extra/$name"
        programs="$programs $name"
        commands="$commands
COMMAND_$name=\"/extra/$name\""
    done
    cat > "$root/bench/config.sh" <<EOF
PROGRAMS="$programs"
$commands
IDLE_SECONDS=$IDLE_SECONDS
BURST_EDGES=$BURST_EDGES
BURST_RUNS=$BURST_RUNS
BURST_INTERVALS="$BURST_INTERVALS"
LATENCY_EDGES=$LATENCY_EDGES
LATENCY_INTERVAL_US=$LATENCY_INTERVAL_US
LATENCY_RUNS=$LATENCY_RUNS
SAMPLE_MS=$SAMPLE_MS
SYSCALL_EDGES=$SYSCALL_EDGES
SYSCALL_INTERVALS="$SYSCALL_INTERVALS"
COUNT_EDGES=$COUNT_EDGES
COUNT_ROUNDS=$COUNT_ROUNDS
COUNT_STARTS=$COUNT_STARTS
COUNT_INTERVAL_US=$COUNT_INTERVAL_US
COUNT_IDLE_SECONDS=$COUNT_IDLE_SECONDS
COUNT_LOSS_EDGES=$COUNT_LOSS_EDGES
COUNT_LOSS_INTERVALS="$COUNT_LOSS_INTERVALS"
COUNT_START_MS=$COUNT_START_MS
COUNT_SETTLE_MS=$COUNT_SETTLE_MS
EOF

    if [ "$timing" = 1 ]; then
        echo "== Booting the $board board ($mode mode); this takes a while"
        board_started=$(date +%s)
        # A generous bound for the board, which only a hang reaches, not a busy
        # host: three times a rough estimate, and five minutes more, of the runs
        # (start-up, edges at about 3 ms each under emulation, quiet spell, edges
        # under strace at about 20 ms each).
        bursts=$(( $(echo $BURST_INTERVALS | wc -w) * BURST_RUNS ))
        traced=0
        for interval in $SYSCALL_INTERVALS; do
            traced=$(( traced + 8 + SYSCALL_EDGES * (interval + 20000) / 1000000 ))
        done
        estimate=$(( $(echo $programs | wc -w) * (IDLE_SECONDS + 5 + bursts * (5 + BURST_EDGES * 3 / 1000)
                          + LATENCY_RUNS * (5 + LATENCY_EDGES * (LATENCY_INTERVAL_US + 3000) / 1000000) + traced) ))
        # The host's load meanwhile, every 10 s: other work on this machine
        # slows the emulated board, and its timings with it.
        (while :; do cut -d' ' -f1 /proc/loadavg; sleep 10; done) > "$out/$board/load" &
        load_sampler=$!
        trap 'kill "$load_sampler" 2> /dev/null || true' EXIT
        BOARD_EXTRA_ROOT=$root BOARD_TIMEOUT=${BOARD_TIMEOUT:-$(( 3 * estimate + 300 ))} \
            tests/board/boot.sh --kernel "$kernel" "$build" bench/guest/bench.sh "$out/$board/board.log"
        kill "$load_sampler"
        trap - EXIT
        report_boards+=(--board "$board" "$out/$board/board.log" "$(( $(date +%s) - board_started ))"
                        "$out/$board/load")
    fi

    if [ "$counting" = 1 ]; then
        # The marker must be bench-probe's alone among the programs the
        # board runs.
        python3 bench/count/find_marker.py "$([ "$board" = arm ] && echo arm || echo aarch64)" \
            --allow "$root/bin/bench-probe" $(find "$root" "$build/guest" -type f) "$build"/linewatch* \
            "$(tests/board/prepare.sh "$kernel")/busybox" > "$out/$board/marker.txt" ||
            { cat "$out/$board/marker.txt"
              echo "bench/run.sh: the marker instruction is not bench-probe's alone" >&2
              exit 1; }
        boot_index=0
        for offset in $COUNT_OFFSETS_US; do
            boot_index=$((boot_index + 1))
            echo "== Counting instructions on the $board board, boot $boot_index of $(echo $COUNT_OFFSETS_US | wc -w)" \
                 "(its work $offset µs later)"
            count_started=$(date +%s)
            BOARD_TIMEOUT=${BOARD_TIMEOUT:-900} bench/count/boot.sh "$board" "$build" "$root" \
                "$out/$board/count-$boot_index.log" "$out/$board/count-$boot_index.marks" "$offset"
            count_boots+=(--boot "$board" "$out/$board/count-$boot_index.log" "$out/$board/count-$boot_index.marks")
            count_seconds=$((count_seconds + $(date +%s) - count_started))
        done
    fi
done

if [ "$timing" = 1 ]; then
    echo "== Counting instructions per report line under callgrind"
    callgrind=$out/callgrind.txt
    : > "$callgrind"
    # Lines of a summer afternoon in 2026, within the zone file's transitions,
    # and (all-2040) of 2040-07-01, past them, where the file's footer rule
    # gives the offset.
    for part in all wall span line all-2040; do
        for count in 1000 $((1000 + RENDER_LINES)); do
            case $part in
                all-2040) arguments=("$count" all 2224749600) ;;
                *) arguments=("$count" "$part") ;;
            esac
            TZ=Europe/Berlin valgrind --tool=callgrind --callgrind-out-file=/dev/null \
                "$out/host/render-lines" "${arguments[@]}" > /dev/null 2> "$out/callgrind.err"
            refs=$(sed -n 's/.*I *refs: *//p' "$out/callgrind.err" | tr -d ,)
            echo "$part $count $refs" >> "$callgrind"
        done
    done

    PYTHONPATH=tests/board python3 bench/report.py "${report_boards[@]}" --callgrind "$callgrind" --mode "$mode" \
        --markdown "$out/results.md" --total-seconds "$(( $(date +%s) - started ))"
    echo "The tables are in $out/results.md; each board's console in $out/BOARD/board.log"
fi
if [ "$counting" = 1 ]; then
    PYTHONPATH=tests/board python3 bench/count_report.py "${count_boots[@]}" --mode "$mode" \
        --markdown "$out/counts.md" --seconds "$count_seconds s on this machine"
    echo "The counts are in $out/counts.md; the boots' consoles in $out/BOARD/count-N.log, their marks in count-N.marks"
fi
