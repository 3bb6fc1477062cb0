# Standard output that fails or stalls. Where writes fail the watch goes on
# silently; on a full non-blocking pipe the program waits for its reader
# and loses nothing.

# Runs the 0.2 s watch while the button toggles every 0.5 ms, so lines are
# written (and fail) throughout; the redirection is in "$@".
short_watch_during_edges() {
    toggle-line "$PULL17" 0 500 &
    local toggler=$!
    usleep 100000
    "$@"
    local status=$?
    kill "$toggler"
    wait "$toggler"
    keep_ran run "$status"
    keep_line_info after
}

scenario_stdout_closed() {
    short_watch_during_edges sh -c 'exec linewatch-200ms-watch >&- 2> /tmp/run.err'
}

scenario_stdout_dev_full() {
    short_watch_during_edges sh -c 'exec linewatch-200ms-watch > /dev/full 2> /tmp/run.err'
}

# The slow reader's settings: a slow board spaces the edges further
# (SLOW_READER_EDGE_US), so that its simulated chip reports each alone, and
# may take a line without the pause (SLOW_READER_LINE_US=0): its usleep, a
# fork and exec, can make the reader too slow to take a page of lines
# within the minute, and what the program has not written by then is lost
# at its end.
SLOW_READER_EDGE_US=${SLOW_READER_EDGE_US:-2000}
SLOW_READER_LINE_US=${SLOW_READER_LINE_US:-20000}
# The watch into a blocking pipe: 20 s, where a board is fast enough to
# write every line within it.
BLOCKED_WRITE_WATCH=${BLOCKED_WRITE_WATCH:-linewatch-20s-watch}

# Sets SAMPLES to lines of "<uptime in 1/100 s> <CPU ticks>" of process $1,
# read every 0.2 s for two seconds.
sample_cpu_ticks() {  # sample_cpu_ticks PID
    local limit=
    SAMPLES=
    while cpu_ticks "$1"; do
        SAMPLES="$SAMPLES$UPTIME $CPU_TICKS
"
        [ -n "$limit" ] || limit=$((UPTIME + 200))
        [ "$UPTIME" -lt "$limit" ] || break
        usleep 200000
    done
}

# A one-page non-blocking pipe whose reader waits until the button is done
# and then takes a line every 20 ms, while 64 edges come 2 ms apart: more
# lines than the pipe holds, fewer than the pipe and the kernel's queue of
# 16 hold together. While the reader waits with the pipe full, the program
# sleeps: its CPU time is read meanwhile.
scenario_slow_reader_on_nonblocking_pipe() {
    rm -f /tmp/run.status /tmp/toggled
    ( { launch --stdout-nonblock --stdout-pipe-size 4096 -- linewatch 2> /tmp/run.err; echo $? > /tmp/run.status; } |
      { wait_until [ -e /tmp/toggled ]
        while IFS= read -r line; do
            printf '%s\n' "$line"
            [ "$SLOW_READER_LINE_US" = 0 ] || usleep "$SLOW_READER_LINE_US"
        done; } > /tmp/run.out ) &
    local job=$!
    keep_line_held held
    LOG=1 toggle-line "$PULL17" 64 "$SLOW_READER_EDGE_US" > /tmp/toggles
    sample_cpu_ticks "$(pidof linewatch)"
    keep_text cpu_while_reader_waits "$SAMPLES"
    touch /tmp/toggled
    wait "$job"
    keep_ran run "$(cat /tmp/run.status)"
    keep toggles /tmp/toggles
    keep_line_info after
}

# The same edges into a one-page blocking pipe whose reader waits until the
# button is done, while the program's own wake signal comes from outside ten
# times. It is blocked in the mask the program inherits, so only the event
# thread can take it: blocked in its write to the full pipe, which goes on
# where it was cut short. Then the reader takes everything.
scenario_wake_signal_while_write_blocks() {
    rm -f /tmp/run.status /tmp/toggled
    ( { launch --block-signal 23 --stdout-pipe-size 4096 -- "$BLOCKED_WRITE_WATCH" 2> /tmp/run.err
        echo $? > /tmp/run.status; } |
      { wait_until [ -e /tmp/toggled ]; cat; } > /tmp/run.out ) &
    local job=$! pid task calls= signals=0
    keep_line_held held
    LOG=1 toggle-line "$PULL17" 64 "$SLOW_READER_EDGE_US" > /tmp/toggles
    pid=$(pidof "$BLOCKED_WRITE_WATCH")
    keep_text pid "$pid"
    usleep 200000
    for task in /proc/"$pid"/task/*; do
        read -r call _ < "$task/syscall" && calls="$calls${task##*/} $call
"
    done
    keep_text system_calls_while_reader_waits "$calls"
    while [ "$signals" -lt 10 ]; do
        kill -URG "$pid"
        signals=$((signals + 1))
        usleep 100000
    done
    touch /tmp/toggled
    wait "$job"
    keep_ran run "$(cat /tmp/run.status)"
    keep toggles /tmp/toggles
    keep_line_info after
}
