#!/usr/bin/env bash
# bench/run.sh [--short]: counts what the executables that ship cost on the
# emulated boards, beside peers that watch a GPIO line too, and writes the
# tables to bench/results.md (a full run of the default boards) or
# build-bench/results.md (bench/README.md says what is counted).
#
# For each board it builds the benchmark's programs with the toolchain of
# the board's executable, fetches the peers and strace (bench/peers.sh;
# unpacked only, never installed here), and boots the board once per
# offset of COUNT_OFFSETS_US in the counting set-up of bench/count/boot.sh,
# which repeats instruction for instruction. The guest (bench/guest/count.sh)
# counts windows of each program, reads its peak memory and mapped files,
# and counts its system calls under strace; bench/report.py turns the
# boots into the tables.
#
# --short (or BENCH_SHORT=1) counts fewer edges, starts and boots, for CI.
# The run fails only when it cannot measure, never on a figure.
# Environment:
#   BENCH_BOARDS          the boards, by name (default: armmp-6.1 arm64-6.1)
#   BENCH_EXTRA_PROGRAMS  "NAME=EXECUTABLE ..." further programs run the same
#                         way as further columns (a changed linewatch, say),
#                         each on the boards of its architecture
#   COUNT_*               the sizes of the counting (see below)
#   BOARD_TIMEOUT         seconds a counting boot may take (default 900)
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."
project=$PWD
started=$(date +%s)
# What is measured: the commit, and whether the tree differs from it.
commit=$(git rev-parse --short HEAD)
[ -z "$(git status --porcelain)" ] || commit="$commit + uncommitted changes"

short=${BENCH_SHORT:-0}
for argument in "$@"; do
    case $argument in
        --short) short=1 ;;
        *) echo "usage: bench/run.sh [--short]" >&2; exit 2 ;;
    esac
done
if [ "$short" = 1 ]; then
    mode=short
    : "${COUNT_EDGES:=100}" "${COUNT_ROUNDS:=1}" "${COUNT_STARTS:=2}" "${COUNT_OFFSETS_US:=0}"
    : "${COUNT_SYSCALL_EDGES:=20}"
else
    mode=full
    : "${COUNT_EDGES:=1000}" "${COUNT_ROUNDS:=2}" "${COUNT_STARTS:=5}" "${COUNT_OFFSETS_US:=0 3333 6667}"
    : "${COUNT_SYSCALL_EDGES:=100}"
fi
# The windows of bench/guest/count.sh. Idle time costs the boots no time on
# this machine. Edges come in pairs (press and release), so that the line
# ends each window as it began. Under strace a program is slow: 100 ms
# between edges lets it take each edge alone.
: "${COUNT_INTERVAL_US:=3000}" "${COUNT_IDLE_SECONDS:=10}" "${COUNT_LOSS_EDGES:=300}" "${COUNT_LOSS_INTERVALS:=0 1000}"
: "${COUNT_START_MS:=500}" "${COUNT_SETTLE_MS:=10}" "${COUNT_SYSCALL_INTERVAL_US:=100000}"
for edges in "$COUNT_EDGES" "$COUNT_LOSS_EDGES" "$COUNT_SYSCALL_EDGES"; do
    if [ $((edges % 2)) -ne 0 ]; then
        echo "bench/run.sh: COUNT_EDGES, COUNT_LOSS_EDGES and COUNT_SYSCALL_EDGES must be even" >&2
        exit 2
    fi
done

# The boards, by their names in the board part's list (board/boards.list,
# read through board/boards.py), which gives each its kernel, executable
# and settings. From the executable follow the musl build whose executable
# it runs (the one that ships), the glibc build whose guest tools it gets,
# the toolchains of the benchmark's programs and of the musl peer, the Debian
# architecture of the fetched peers, the ELF machine number of its
# executables and the marker's instruction set (bench/count/find_marker.py);
# from the kernel the first address above user space (on the 32-bit kernel
# its modules, the simulated chip's among them, begin at 0xbf000000, below
# the kernel's own code). Boards the bench cannot count on are refused
# before anything is built or booted.
all_boards="armmp-6.1 arm64-6.1"
board_settings() {  # board_settings BOARD: sets kernel, build, programs, toolchain, musl_arch, musl_toolchain, peers_arch, machine, marker_arch, user_end
    local fields refused=
    fields=$(python3 -B board/boards.py shell "$1") ||
        { echo "bench/run.sh: BENCH_BOARDS (default: $all_boards) names a board not in board/boards.list" >&2
          exit 2; }
    eval "$fields"
    kernel=$board_kernel
    case $board_executable in
        arm) build=build-arm programs=build-arm-musl toolchain=arm-linux-gnueabi musl_arch=armel
             musl_toolchain=arm-linux-musleabi peers_arch=armhf machine=40 marker_arch=arm ;;
        arm64) build=build-arm64 programs=build-arm64-musl toolchain=aarch64-linux-gnu musl_arch=arm64
               musl_toolchain=aarch64-linux-musl peers_arch=arm64 machine=183 marker_arch=aarch64 ;;
    esac
    case $kernel in
        arm64*) user_end=0xffff000000000000 ;;
        *) user_end=0xbf000000 ;;
    esac
    # Boards it cannot count on, and why: refused at once.
    case $kernel/$board_executable in
        arm64*/arm)
            refused="$refused; the counting plugin looks for the marker of QEMU's target, aarch64,"
            refused="$refused while the 32-bit bench-probe executes the 32-bit one" ;;
    esac
    case " $board_settings " in
        *" GPIO_V1=absent "*)
            refused="$refused; its kernel lacks the version-1 GPIO interface, through which gpiomon"
            refused="$refused $(bench/peers.sh --version) requests lines, and prepare.sh keeps no"
            refused="$refused tools/gpio sources of its kernel to build gpio-event-mon from" ;;
    esac
    case $kernel in
        rpi-*)
            refused="$refused; the counting boot (bench/count/boot.sh) needs QEMU's virt machine"
            refused="$refused (dtb-randomness=off) and its own -icount, which the Zero's raspi0 neither has"
            refused="$refused nor leaves free" ;;
    esac
    if [ -n "$refused" ]; then
        echo "bench/run.sh: the bench cannot count on $1: ${refused#; }" >&2
        exit 2
    fi
}
boards=${BENCH_BOARDS:-$all_boards}
for board in $boards; do board_settings "$board"; done
boots_per_board=$(echo $COUNT_OFFSETS_US | wc -w)

out=$project/build-bench
mkdir -p "$out"
# The results are this run's or none. A full run of the default boards
# and programs with the counting boot as it is writes the project's
# figures, bench/results.md, which the documents link to instead of
# copying them; any other run writes build-bench/results.md.
rm -f "$out/results.md"
results=$out/results.md
if [ "$mode" = full ] && [ "$boards" = "$all_boards" ] && [ -z "${BENCH_EXTRA_PROGRAMS:-}" ] &&
   [ -z "${COUNT_FIXES:-}" ]; then
    results=$project/bench/results.md
fi
echo "== bench ($mode mode, $commit): boards $boards, $boots_per_board counting boot(s) each"
echo "== Building linewatch (host and ARM) and the plugin that counts"
scripts/build.sh > "$out/build.log" 2>&1 || { tail -n 40 "$out/build.log"; exit 1; }
scripts/install-packages.sh --for bench
plugin_header=$(bench/count/fetch_plugin_header.sh)
mkdir -p "$out/count"
gcc -shared -fPIC -O2 -std=gnu11 -Wall -Wextra -Wpedantic -Werror -I"$plugin_header" \
    bench/count/instruction_count.c -o "$out/count/instruction_count.so"

boot_arguments=()
for board in $boards; do
    board_settings "$board"
    echo "== $board: preparing the board, building the benchmark's programs, fetching gpiomon and strace" \
         "(Debian $peers_arch packages, unpacked only)"
    board_dir=$(board/prepare.sh "$kernel")
    mkdir -p "$out/$board"
    cmake -S bench -B "$out/$board/programs" -DCMAKE_TOOLCHAIN_FILE="$project/cmake/$toolchain.cmake" \
          -DLINEWATCH_WERROR=ON -DLINEWATCH_TOOLS_GPIO="$board_dir/tools-gpio" > "$out/$board/programs.log"
    cmake --build "$out/$board/programs" -j "$(nproc)" >> "$out/$board/programs.log"
    cmake -S bench -B "$out/$board/programs-musl" -DCMAKE_TOOLCHAIN_FILE="$project/cmake/$musl_toolchain.cmake" \
          -DLINEWATCH_MUSL_ROOT="$(scripts/fetch-musl.sh "$musl_arch")" -DLINEWATCH_WERROR=ON \
          -DLINEWATCH_TOOLS_GPIO="$board_dir/tools-gpio" >> "$out/$board/programs.log"
    cmake --build "$out/$board/programs-musl" -j "$(nproc)" >> "$out/$board/programs.log"
    bench/peers.sh "$out/peers-$peers_arch" "$peers_arch"

    # What the board gets besides the project's own programs.
    root=$out/$board/root
    rm -rf "$root"
    mkdir -p "$root/bin" "$root/bench" "$root/etc"
    cp -a "$out/peers-$peers_arch/root"/. "$root/"
    cp "$out/$board/programs/bench-probe" "$out/$board/programs/bench-idle" "$out/$board/programs/gpio-event-mon" \
       "$out/$board/programs/gpio-event-mon-lines" "$out/$board/programs-musl/gpio-event-mon-musl" "$root/bin/"
    # linewatch loads a real zone at its first report, as on a board set up
    # for its place.
    cp /usr/share/zoneinfo/Europe/Berlin "$root/etc/localtime"
    names="linewatch gpiomon gpio_event_mon gpio_event_mon_lines gpio_event_mon_musl"
    commands='COMMAND_linewatch="linewatch"
COMMAND_gpiomon="/usr/bin/gpiomon -b -B pull-up gpiochip0 17"
COMMAND_gpio_event_mon="gpio-event-mon -n gpiochip0 -o 17"
COMMAND_gpio_event_mon_lines="gpio-event-mon-lines -n gpiochip0 -o 17"
COMMAND_gpio_event_mon_musl="gpio-event-mon-musl -n gpiochip0 -o 17"'
    for extra in ${BENCH_EXTRA_PROGRAMS:-}; do
        name=${extra%%=*} file=${extra#*=}
        case $file in /*) ;; *) file=$caller/$file ;; esac
        # e_machine: two bytes at offset 18 of the ELF header.
        [ "$(od -An -tu2 -j18 -N2 "$file" | tr -d ' ')" = "$machine" ] || continue
        mkdir -p "$root/extra"
        cp "$file" "$root/extra/$name"
        names="$names $name"
        commands="$commands
COMMAND_$name=\"/extra/$name\""
    done
    cat > "$root/bench/config.sh" <<CONFIG
BOARD=$board
EXECUTABLE=$programs/linewatch
USER_END=$user_end
PROGRAMS="$names"
$commands
COUNT_EDGES=$COUNT_EDGES
COUNT_ROUNDS=$COUNT_ROUNDS
COUNT_STARTS=$COUNT_STARTS
COUNT_INTERVAL_US=$COUNT_INTERVAL_US
COUNT_IDLE_SECONDS=$COUNT_IDLE_SECONDS
COUNT_LOSS_EDGES=$COUNT_LOSS_EDGES
COUNT_LOSS_INTERVALS="$COUNT_LOSS_INTERVALS"
COUNT_START_MS=$COUNT_START_MS
COUNT_SETTLE_MS=$COUNT_SETTLE_MS
COUNT_SYSCALL_EDGES=$COUNT_SYSCALL_EDGES
COUNT_SYSCALL_INTERVAL_US=$COUNT_SYSCALL_INTERVAL_US
CONFIG

    # The marker must be bench-probe's alone among the programs the board
    # runs.
    python3 bench/count/find_marker.py "$marker_arch" --allow "$root/bin/bench-probe" \
        $(find "$root" "$build/guest" -type f) "$programs"/linewatch* "$board_dir/busybox" > "$out/$board/marker.txt" ||
        { cat "$out/$board/marker.txt"
          echo "bench/run.sh: the marker instruction is not bench-probe's alone" >&2
          exit 1; }
    boot=0
    for offset in $COUNT_OFFSETS_US; do
        boot=$((boot + 1))
        echo "== $board: counting boot $boot of $boots_per_board (its work $offset µs later)"
        boot_started=$(date +%s)
        BOARD_TIMEOUT=${BOARD_TIMEOUT:-900} bench/count/boot.sh "$board" "$user_end" "$build" "$programs" "$root" \
            "$out/$board/count-$boot.log" "$out/$board/count-$boot.marks" "$offset"
        echo "   took $(( $(date +%s) - boot_started )) s"
        boot_arguments+=(--boot "$out/$board/count-$boot.log" "$out/$board/count-$boot.marks")
    done
done

echo "== The report"
PYTHONPATH=board python3 bench/report.py "${boot_arguments[@]}" --mode "$mode" --commit "$commit" \
    --seconds "$(( $(date +%s) - started ))" --markdown "$results" --gpiomon-version "$(bench/peers.sh --version)"
echo "The tables are in $results; each boot's console in $out/BOARD/count-N.log, its marks in count-N.marks"
