# The benchmark's group for the emulated board: every measurement for each
# of the programs in turn, on line 17; each kind of run goes round the
# programs before the next, so that a slow spell of the host falls on all
# of them alike. /bench/config.sh (written by bench/run.sh) names them:
#   PROGRAMS         names of the programs, each with COMMAND_<name>
# and the sizes:
#   IDLE_SECONDS     the quiet spell that counts context switches
#   BURST_EDGES      edges in one burst; BURST_RUNS bursts for each of
#   BURST_INTERVALS  the injector's pauses between edges, in µs (0: none)
#   LATENCY_EDGES    spaced edges, LATENCY_INTERVAL_US apart, in each of
#   LATENCY_RUNS     runs
#   SAMPLE_MS        how often the resident memory is sampled
#   SYSCALL_EDGES    edges in each run with the program under strace, for
#   SYSCALL_INTERVALS  each of these pauses between edges, in µs
# For each run the evidence goes back to the host (see lib.sh), labelled
# <program>.<run>: the program's output as timed-run stamped it (gzip), and
# the readings of bench-probe before and after. bench/report.py turns them
# into figures.
. /bench/config.sh

keep_gz() {  # keep_gz LABEL FILE
    echo "@@@ keep $1.gz"
    gzip -c < "$2" | base64
    echo "@@@ end"
}

# Starts COMMAND under timed-run with its output in /tmp/LABEL.run, waits
# until it holds line 17 and has settled; sets PID and RUNNER. Fails, with
# the program stopped, when it never takes the line.
start_program() {  # start_program LABEL COMMAND [ARG]...
    local label=$1
    shift
    # The line rests high; a program without a bias of its own finds it so.
    echo pull-up > "$PULL17"
    timed-run "$@" > "/tmp/$label.run" 2> "/tmp/$label.err" &
    RUNNER=$!
    PID=$(bench-probe child "$RUNNER")
    if [ -z "$PID" ] || ! wait_line_held; then
        echo "@@@ failed $label: the program did not take line 17"
        stop_program
        return 1
    fi
    usleep 500000
}

stop_program() {
    if [ -n "$PID" ]; then kill "$PID" 2> /dev/null; else kill "$RUNNER" 2> /dev/null; fi
    wait "$RUNNER"
}

# One burst of EDGES edges INTERVAL_US apart with the program running:
# its CPU time and threads' switches before and after, its peak resident
# memory meanwhile, then a fence of further edges so that everything it
# reported about the burst is out before it is stopped. With TRACE=1,
# strace counts the system calls of all its threads over the burst (and
# the CPU figures then mean nothing); two edges before it, whose reports
# it waits for, leave the one-time work of a first report out of the count.
burst() {  # burst LABEL EDGES INTERVAL_US COMMAND [ARG]...
    local label=$1 edges=$2 interval=$3
    shift 3
    start_program "$label" "$@" || return 1
    bench-probe sample "$PID" "$SAMPLE_MS" > "/tmp/$label.peak" &
    local sampler=$!
    local tracer=
    if [ "${TRACE:-0}" = 1 ]; then
        toggle-line "$PULL17" 2 20000
        bench-probe settle "$PID" 300 60000 > /dev/null
        /usr/bin/strace -f -c -o "/tmp/$label.strace" -p "$PID" 2> "/tmp/$label.tracer" &
        tracer=$!
        wait_until grep -q attached "/tmp/$label.tracer"
    fi
    local before toggle_start toggle_end after fence_start fence
    before=$(bench-probe stat "$PID")
    toggle_start=$(bench-probe now)
    toggle-line "$PULL17" "$edges" "$interval"
    toggle_end=$(bench-probe now)
    after=$(bench-probe settle "$PID" 300 60000)
    if [ -n "$tracer" ]; then
        kill -INT "$tracer"
        wait "$tracer"
        keep "$label.strace" "/tmp/$label.strace"
        rm -f "/tmp/$label.strace" "/tmp/$label.tracer"
    fi
    kill "$sampler"
    wait "$sampler"
    fence_start=$(bench-probe now)
    fence=$(bench-probe fence "$PULL17" "/tmp/$label.run" "$fence_start" 400 2000)
    stop_program
    keep_text "$label.stats" "edges=$edges interval_us=$interval
toggle_start=$toggle_start toggle_end=$toggle_end fence_start=$fence_start
before $before
after $after
$(cat "/tmp/$label.peak")
$fence"
    keep_gz "$label.run" "/tmp/$label.run"
    keep "$label.err" "/tmp/$label.err"
    rm -f "/tmp/$label.run" "/tmp/$label.err" "/tmp/$label.peak"
}

# Start-up footprint and the quiet spell: the files the program maps,
# its memory at rest, and its threads' context switches over IDLE_SECONDS.
idle() {  # idle LABEL COMMAND [ARG]...
    local label=$1
    shift
    start_program "$label" "$@" || return 1
    bench-probe files "$PID" > /tmp/files
    local before after
    before=$(bench-probe stat "$PID")
    sleep "$IDLE_SECONDS"
    after=$(bench-probe stat "$PID")
    cat "/proc/$PID/smaps_rollup" > /tmp/rollup 2>&1
    stop_program
    keep_text "$label.stats" "seconds=$IDLE_SECONDS
before $before
after $after"
    keep "$label.files" /tmp/files
    keep "$label.rollup" /tmp/rollup
    keep_gz "$label.run" "/tmp/$label.run"
    rm -f "/tmp/$label.run" "/tmp/$label.err"
}

# Runs KIND (idle or burst) with ARGS for the program NAME, labelled
# NAME.LABEL.
run_program() {  # run_program NAME KIND LABEL [ARG]...
    local name=$1 kind=$2 label=$3 command
    shift 3
    eval "command=\$COMMAND_$name"
    # The command is words without quoting; split them.
    # shellcheck disable=SC2086
    "$kind" "$name.$label" "$@" $command
}

scenario_in_turn() {
    local name interval run
    keep_text config "$(cat /bench/config.sh)"
    # The kernel's random generator seeded, as a board's own is within its
    # first minutes: unseeded, every system call on the arm64 kernel draws
    # from it the slow way.
    keep_text random "$(bench-probe seed-random)"
    for name in $PROGRAMS; do
        run_program "$name" idle idle || return
    done
    for interval in $BURST_INTERVALS; do
        for run in $(seq "$BURST_RUNS"); do
            for name in $PROGRAMS; do
                run_program "$name" burst "burst-$interval-$run" "$BURST_EDGES" "$interval" || return
            done
        done
    done
    for run in $(seq "$LATENCY_RUNS"); do
        for name in $PROGRAMS; do
            run_program "$name" burst "latency-$run" "$LATENCY_EDGES" "$LATENCY_INTERVAL_US" || return
        done
    done
    TRACE=1
    for interval in $SYSCALL_INTERVALS; do
        for name in $PROGRAMS; do
            run_program "$name" burst "syscalls-$interval" "$SYSCALL_EDGES" "$interval" || return
        done
    done
    TRACE=0
}
