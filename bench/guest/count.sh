# The benchmark's counting group for the emulated board (bench/count): for
# "none" (no program on the line) and each program of /bench/config.sh in
# turn, windows between two marks (bench-probe mark), whose instructions
# the QEMU plugin bench/count/instruction_count.c counts:
#   startup     the program started in the background, then a fixed quiet
#               spell, after which the line must be held
#   first       one edge (the first the program reports) and the quiet spell
#   edges-N     N edges COUNT_INTERVAL_US apart, and the quiet spell; N is
#               each of COUNT_EDGES and 0, COUNT_ROUNDS times
#   idle        COUNT_IDLE_SECONDS without edges
#   loss-I      COUNT_LOSS_EDGES edges I µs apart (each of
#               COUNT_LOSS_INTERVALS), and the quiet spell; then a fence of
#               further edges flushes what the program holds back, and its
#               lines of the burst are counted on the host
# The waits inside the windows cost what they cost whatever the program
# does: a fixed sleep (COUNT_START_MS after the start, COUNT_SETTLE_MS
# after edges), then one stat of the output file or one look at the line.
# So a program must be done within that spell; the host checks it from
# the file's size at the end of each window, which must hold every report
# of the window's edges (a program that holds its lines back in a buffer
# is recognised by lines that come later). Each mark prints "@@@ mark
# LABEL" (padded to one width) just before its marker; the host pairs the
# n-th mark the plugin saw with the n-th label. Everything else the host
# needs is kept after a program's windows, labelled <program>.*:
#   windows  one line per window: "<label> from=<bytes> bytes=<bytes>" and
#            for the start "held=0|1", for the bursts the fence's result
#            and "since=<monotonic ns>"
#   out, err the program's output
# Before the counted rounds every program runs once with a few edges, so
# that no program pays for what the kernel sets up the first time a line
# is requested.
. /bench/config.sh

OUT=/tmp/count.out
QUIET=/tmp/count.quiet
WINDOWS=/tmp/count.windows

keep_gz() {  # keep_gz LABEL FILE
    echo "@@@ keep $1.gz"
    gzip -c < "$2" | base64
    echo "@@@ end"
}

mark() {  # mark LABEL
    bench-probe mark "$1"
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
    $command > "$OUT" 2> /tmp/count.err &
    PID=$!
}

stop_counted() {
    [ -n "$PID" ] || return 0
    kill "$PID" 2> /dev/null
    wait_bounded "$PID" 30
}

# The size of the output file (outside the windows).
output_bytes() {
    wc -c < "$OUT"
}

# A window of edges: mark, EDGES edges INTERVAL µs apart, the quiet spell,
# mark. Appends "<label> from=... bytes=..." to $WINDOWS.
edge_window() {  # edge_window NAME LABEL EDGES INTERVAL_US
    local from bytes
    from=$(output_bytes)
    mark "$1 $2 begin"
    [ "$3" -gt 0 ] && toggle-line "$PULL17" "$3" "$4"
    bench-probe quiet "$COUNT_SETTLE_MS" "$OUT" > "$QUIET"
    mark "$1 $2 end"
    read -r bytes < "$QUIET"
    echo "$2 from=$from $bytes" >> "$WINDOWS"
}

count_program() {  # count_program NAME
    local name=$1 held round edges interval since fence
    echo "@@@ progress counting $name"
    echo "$TOGGLE_RELEASE" > "$PULL17"
    : > "$OUT"
    : > "$WINDOWS"
    mark "$name startup begin"
    start_counted "$name"
    bench-probe quiet-held "$COUNT_START_MS" /dev/gpiochip0 17 > "$QUIET"
    mark "$name startup end"
    read -r held < "$QUIET"
    echo "startup from=0 $held" >> "$WINDOWS"
    if [ "$name" != none ] && [ "$held" != held=1 ]; then
        echo "@@@ failed $name: line 17 was not held ${COUNT_START_MS} ms after the start"
        stop_counted
        return 1
    fi

    edge_window "$name" first 1 0
    # The release: the second report, outside the windows.
    echo "$TOGGLE_RELEASE" > "$PULL17"
    usleep $((COUNT_SETTLE_MS * 1000))

    round=1
    while [ "$round" -le "$COUNT_ROUNDS" ]; do
        for edges in $COUNT_EDGES 0; do
            edge_window "$name" "edges-$edges-$round" "$edges" "$COUNT_INTERVAL_US"
        done
        round=$((round + 1))
    done

    mark "$name idle begin"
    sleep "$COUNT_IDLE_SECONDS"
    mark "$name idle end"

    for interval in $COUNT_LOSS_INTERVALS; do
        edge_window "$name" "loss-$interval" "$COUNT_LOSS_EDGES" "$interval"
        if [ -n "$PID" ]; then
            since=$(bench-probe now)
            fence=$(bench-probe fence "$PULL17" "$OUT" "$since" 400 2000)
            sed -i "\$s/\$/ since=$since $fence/" "$WINDOWS"
            usleep $((COUNT_SETTLE_MS * 1000))
        fi
    done
    stop_counted
    keep "$name.windows" "$WINDOWS"
    keep_gz "$name.out" "$OUT"
    [ -n "$PID" ] && keep "$name.err" /tmp/count.err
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
    local name
    keep_text config "$(cat /bench/config.sh)"
    warm_up
    for name in none $PROGRAMS; do
        count_program "$name" || return
    done
}
