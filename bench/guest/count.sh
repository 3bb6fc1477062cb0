# The benchmark's counting group for the emulated board (bench/count): for
# "none" (no program on the line: bench-idle, a process that only waits, in
# its place) and each program of /bench/config.sh in turn, windows between
# two marks, whose instructions the QEMU plugin
# bench/count/instruction_count.c counts:
#   startup-S   the program started by the helper (start S of
#               COUNT_STARTS; bench-probe's startup-window, its command
#               readied before, so that the window holds no shell's fork
#               and search of PATH), then a quiet spell of COUNT_START_MS,
#               after which the line must be held
#   first-S     one edge, the first the program reports, and a quiet spell
#               of COUNT_SETTLE_MS
#   later-S     the next edge the same way
#   idle-S      COUNT_IDLE_SECONDS without edges
#   edges-N-R   N edges COUNT_INTERVAL_US apart and the quiet spell, N each
#               of COUNT_EDGES and 0, in round R of COUNT_ROUNDS
#   loss-I      COUNT_LOSS_EDGES edges I µs apart (each of
#               COUNT_LOSS_INTERVALS) and the quiet spell; then a fence of
#               further edges flushes what the program holds back, and its
#               lines of the burst are counted on the host
# After the bursts, unmarked, the program's resident memory (which does not
# shrink after them) and the files it maps. Then, once every program has
# had its windows, each is started once more for its system calls: after
# two edges (so the first report's one-time work is not among them)
# strace -f -c counts them over COUNT_SYSCALL_EDGES edges
# COUNT_SYSCALL_INTERVAL_US apart; and it is started twice more for the
# system calls and page faults of its start (startup_program). Those runs
# are counted by no window.
# The marks, the edges and the quiet spells are the work of one helper that
# runs all along (bench-probe serve), so that a window starts no process
# but the program: the helper writes the pull file as toggle-line does,
# without the cost of starting toggle-line, which would swamp a single
# edge. Its waits cost what they cost whatever the program does: a fixed
# sleep, then one stat of the output file or one look at the line. So a program must be done within the
# spell; the host checks it from the file's size at the end of each window,
# which must hold every report of the window's edges (a program that holds
# its lines back in a buffer is recognised by lines that come later).
# Every window starts 100 µs after a multiple of 20 ms on the monotonic
# clock, the grid of the kernel's timer tick (at 50, 100, 250 or 1000 Hz):
# whether a tick falls within a short window's work, a few thousand
# instructions, is then the same for every program. Before the first
# window the board sleeps COUNT_OFFSET_US (a setting of the boot): boots
# with other offsets find the kernel's background work (timers that run at
# whole seconds, deferred work done when the CPU wakes) at other points,
# which shows how much the figures move with it; boots with the same
# offset repeat to the instruction. Each
# mark prints "@@@ mark LABEL" (padded to one width) just before its
# marker; the host pairs the n-th mark the plugin saw with the n-th label.
# A label names the program by its place, p0 for none, p1 for the first of
# PROGRAMS and so on, and windows that are compared have names of the same
# length: the shell's work on a longer label costs a few hundred
# instructions a character.
# What else the host needs is kept after a program's windows, labelled
# <program>.*:
#   windows  one line per window: "<label> t=<monotonic ns before it>
#            from=<bytes> bytes=<bytes>", for a start "held=0|1", for the
#            bursts the fence's result and "since=<monotonic ns>"
#   out, err the program's output, of all its starts
#   memory   /proc/PID/smaps_rollup after the bursts
#   files    the files it maps: "<bytes> <path>" a line, then the total
#   syscalls "t=<monotonic ns before the edges> since=<after them>" and
#            the fence's result; syscalls.out its output; strace the
#            table strace -c wrote
#   startup-trace  strace -f's calls of a start; startup-stat the
#            /proc/PID/stat of another start
# Before the counted windows the kernel's random generator gets a fixed
# seed (bench-probe seed-random; why: bench/count/boot.sh, with the boot's
# other settings that make it repeat). Then every program runs once
# with a few edges, so that no program pays for what the kernel sets up
# the first time a line is requested.
. /bench/config.sh

SPAWNED=
OUT=/tmp/count.out
WINDOWS=/tmp/count.windows

# The helper: commands on descriptor 7, answers on 8.
start_helper() {
    rm -f /tmp/probe.in /tmp/probe.out
    mkfifo /tmp/probe.in /tmp/probe.out
    bench-probe serve < /tmp/probe.in 2>&1 > /tmp/probe.out &
    HELPER=$!
    exec 7> /tmp/probe.in 8< /tmp/probe.out
}

stop_helper() {
    exec 7>&- 8<&-
    wait_bounded "$HELPER" 30
}

# Has the helper run a command; its answer in ANSWER.
helper() {  # helper COMMAND [ARG]...
    echo "$*" >&7
    read -r ANSWER <&8
}

# Starts the program NAME (nothing for none) with its output in $OUT; sets
# PID (empty for none).
start_counted() {  # start_counted NAME
    local command=
    PID=
    [ "$1" = none ] && return
    eval "command=\$COMMAND_$1"
    # The command is words without quoting; split them.
    # shellcheck disable=SC2086
    $command >> "$OUT" 2>> /tmp/count.err 7>&- 8<&- &
    PID=$!
}

stop_counted() {
    if [ -n "$SPAWNED" ]; then
        helper reap "$SPAWNED" 30
        SPAWNED=
        [ "${ANSWER% killed}" = "$ANSWER" ] || keep_text hung "still running 30 s after SIGTERM; killed"
        return 0
    fi
    [ -n "$PID" ] || return 0
    kill "$PID" 2> /dev/null
    wait_bounded "$PID" 30
}

# The command of the program NAME for the helper's prepare, its first word
# as a full path, in SPAWN_COMMAND; for none, bench-idle, a process that
# only waits. Before the program's windows, since finding the path takes a
# subshell.
spawn_command() {  # spawn_command NAME
    local command=/bin/bench-idle path
    [ "$1" = none ] || eval "command=\$COMMAND_$1"
    # shellcheck disable=SC2086
    set -- $command
    path=$(command -v "$1")
    shift
    SPAWN_COMMAND="$path${*:+ $*}"
}

# Has the helper ready to start the program of SPAWN_COMMAND: its words
# read and its output files opened before a window, so that the window
# holds none of that work.
prepare_counted() {
    # shellcheck disable=SC2086
    helper prepare "$OUT" /tmp/count.err $SPAWN_COMMAND
}

# The process that the helper's start-up window started: in SPAWNED, and
# in PID unless it is bench-idle (NAME none).
spawn_started() {  # spawn_started NAME
    helper spawned
    SPAWNED=${ANSWER#pid=}
    PID=
    [ "$1" = none ] || PID=$SPAWNED
}

# A window of edges: mark, EDGES edges INTERVAL µs apart (starting with a
# press, or with a release where the fifth argument is "release"), the
# quiet spell, mark. Appends "<label> t=... from=... bytes=..." to
# $WINDOWS.
edge_window() {  # edge_window NAME LABEL EDGES INTERVAL_US [release]
    local from now bytes press=$TOGGLE_PRESS release=$TOGGLE_RELEASE
    [ "${5:-}" = release ] && press=$TOGGLE_RELEASE release=$TOGGLE_PRESS
    helper quiet 0 "$OUT"
    from=${ANSWER#bytes=}
    helper now
    now=$ANSWER
    helper align 20000 100
    helper mark "$1 $2 begin"
    helper toggle "$PULL17" "$3" "$4" "$press" "$release"
    helper quiet "$COUNT_SETTLE_MS" "$OUT"
    bytes=$ANSWER
    helper mark "$1 $2 end"
    echo "$2 $now from=$from $bytes" >> "$WINDOWS"
}

# Start S of the program NAME, whose windows are labelled ID: its
# start-up, first and a later report, and a spell without edges.
start_window() {  # start_window ID S NAME
    local held now
    echo "$TOGGLE_RELEASE" > "$PULL17"
    prepare_counted
    helper now
    now=$ANSWER
    helper align 20000 100
    helper startup-window "$COUNT_START_MS" /dev/gpiochip0 17 "$1 startup-$2"
    held=$ANSWER
    spawn_started "$3"
    echo "startup-$2 $now $held" >> "$WINDOWS"
    if [ "$3" != none ] && [ "$held" != held=1 ]; then
        echo "@@@ failed $3: line 17 was not held ${COUNT_START_MS} ms after start $2"
        stop_counted
        return 1
    fi
    edge_window "$1" "first-$2" 1 0
    edge_window "$1" "later-$2" 1 0 release
    helper align 20000 100
    helper mark "$1 idle-$2 begin"
    helper quiet $((COUNT_IDLE_SECONDS * 1000)) "$OUT"
    helper mark "$1 idle-$2 end"
}

count_program() {  # count_program NAME ID
    local name=$1 id=$2 start round edges interval since fence
    echo "@@@ progress counting $name"
    : > "$WINDOWS"
    : > "$OUT"
    : > /tmp/count.err
    spawn_command "$name"
    start=1
    while [ "$start" -le "$COUNT_STARTS" ]; do
        start_window "$id" "$start" "$name" || return 1
        [ "$start" -lt "$COUNT_STARTS" ] && stop_counted
        start=$((start + 1))
    done

    round=1
    while [ "$round" -le "$COUNT_ROUNDS" ]; do
        for edges in $COUNT_EDGES 0; do
            edge_window "$id" "edges-$edges-$round" "$edges" "$COUNT_INTERVAL_US"
        done
        round=$((round + 1))
    done

    for interval in $COUNT_LOSS_INTERVALS; do
        edge_window "$id" "loss-$interval" "$COUNT_LOSS_EDGES" "$interval"
        if [ -n "$PID" ]; then
            helper now
            since=${ANSWER#t=}
            fence=$(bench-probe fence "$PULL17" "$OUT" "$since" 400 2000 "$TOGGLE_PRESS" "$TOGGLE_RELEASE")
            sed -i "\$s/\$/ since=$since $fence/" "$WINDOWS"
            usleep $((COUNT_SETTLE_MS * 1000))
        fi
    done
    if [ -n "$PID" ]; then
        # Its resident pages counted from its page tables: the 6.1 kernel's
        # per-process counters (VmRSS, VmHWM) take a thread's pages in only
        # every 64 page faults, and a static program makes fewer.
        keep "$name.memory" "/proc/$PID/smaps_rollup"
        bench-probe files "$PID" > /tmp/count.files
        keep "$name.files" /tmp/count.files
    fi
    stop_counted
    keep "$name.windows" "$WINDOWS"
    keep_gz "$name.out" "$OUT"
    [ -n "$PID" ] && keep "$name.err" /tmp/count.err
    return 0
}

# The system calls of the program NAME over COUNT_SYSCALL_EDGES edges, under
# strace, after two edges that leave its first report behind.
trace_program() {  # trace_program NAME
    local name=$1 tracer t since fence
    echo "@@@ progress tracing the system calls of $name"
    : > "$OUT"
    : > /tmp/count.err
    echo "$TOGGLE_RELEASE" > "$PULL17"
    start_counted "$name"
    if ! wait_line_held; then
        echo "@@@ failed $name: line 17 was not held for the system calls"
        stop_counted
        return 1
    fi
    helper toggle "$PULL17" 2 "$COUNT_INTERVAL_US" "$TOGGLE_PRESS" "$TOGGLE_RELEASE"
    helper quiet "$COUNT_START_MS" "$OUT"
    rm -f /tmp/strace /tmp/tracer
    /usr/bin/strace -f -c -o /tmp/strace -p "$PID" 7>&- 8<&- 2> /tmp/tracer &
    tracer=$!
    wait_until grep -q attached /tmp/tracer
    helper now
    t=$ANSWER
    helper toggle "$PULL17" "$COUNT_SYSCALL_EDGES" "$COUNT_SYSCALL_INTERVAL_US" "$TOGGLE_PRESS" "$TOGGLE_RELEASE"
    # Under strace the program is slow; its last edge's calls must be in.
    helper quiet "$COUNT_START_MS" "$OUT"
    helper now
    since=${ANSWER#t=}
    kill -INT "$tracer"
    wait_bounded "$tracer" 30
    fence=$(bench-probe fence "$PULL17" "$OUT" "$since" 400 2000 "$TOGGLE_PRESS" "$TOGGLE_RELEASE")
    stop_counted
    keep_text "$name.syscalls" "$t since=$since $fence"
    keep "$name.strace" /tmp/strace
    keep_gz "$name.syscalls.out" "$OUT"
}

# The system calls and page faults of the program NAME from its exec until
# it holds the line and waits: a start under strace -f, which writes each
# call (the exec's own first) and is killed once the line is held and a
# quiet spell has passed, so that a call still waiting is written
# unfinished; then a start without it, whose faults, minor and major, of
# all its threads, /proc/PID/stat gives at the same point.
startup_program() {  # startup_program NAME
    local name=$1 command traced
    echo "@@@ progress the system calls and page faults of $name's start"
    eval "command=\$COMMAND_$name"
    : > "$OUT"
    : > /tmp/count.err
    echo "$TOGGLE_RELEASE" > "$PULL17"
    rm -f /tmp/strace.log
    # shellcheck disable=SC2086
    /usr/bin/strace -f -o /tmp/strace.log $command >> "$OUT" 2>> /tmp/count.err 7>&- 8<&- &
    PID=$!
    if ! wait_line_held; then
        echo "@@@ failed $name: line 17 was not held under strace"
        stop_counted
        return 1
    fi
    helper quiet "$COUNT_START_MS" "$OUT"
    traced=$(sed -n '1s/ .*//p' /tmp/strace.log)
    kill -KILL "$traced"
    wait_bounded "$PID" 30
    keep "$name.startup-trace" /tmp/strace.log
    start_counted "$name"
    if ! wait_line_held; then
        echo "@@@ failed $name: line 17 was not held for its page faults"
        stop_counted
        return 1
    fi
    helper quiet "$COUNT_START_MS" "$OUT"
    keep "$name.startup-stat" "/proc/$PID/stat"
    stop_counted
    return 0
}

# Each program once, unmarked: its line requested and a few edges.
warm_up() {
    local name
    for name in $PROGRAMS; do
        echo "@@@ progress warming up with $name"
        echo "$TOGGLE_RELEASE" > "$PULL17"
        start_counted "$name"
        wait_line_held
        toggle-line "$PULL17" 4 "$COUNT_INTERVAL_US"
        usleep $((COUNT_SETTLE_MS * 1000))
        stop_counted
    done
}

scenario_counting() {
    local name place=0 status=0
    keep_text config "$(cat /bench/config.sh)
COUNT_OFFSET_US=${COUNT_OFFSET_US:-0}"
    keep_text random "$(bench-probe seed-random)"
    warm_up
    start_helper
    usleep "${COUNT_OFFSET_US:-0}"
    for name in none $PROGRAMS; do
        count_program "$name" "p$place" || { status=1; break; }
        place=$((place + 1))
    done
    if [ "$status" = 0 ]; then
        for name in $PROGRAMS; do
            trace_program "$name" || { status=1; break; }
            startup_program "$name" || { status=1; break; }
        done
    fi
    stop_helper
    return "$status"
}
