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

# A one-page non-blocking pipe whose reader waits until the button is done
# and then takes a line every 20 ms, while 64 edges come 2 ms apart: more
# lines than the pipe holds, fewer than the pipe and the kernel's queue of
# 16 hold together. A slow board spaces the edges further
# (SLOW_READER_EDGE_US), so that its simulated chip reports each alone, and
# may take a line without the pause (SLOW_READER_LINE_US=0): its usleep, a
# fork and exec, can make the reader too slow to take a page of lines
# within the minute, and what the program has not written by then is lost
# at its end.
scenario_slow_reader_on_nonblocking_pipe() {
    rm -f /tmp/run.status /tmp/toggled
    ( { launch --stdout-nonblock --stdout-pipe-size 4096 -- linewatch 2> /tmp/run.err; echo $? > /tmp/run.status; } |
      { wait_until [ -e /tmp/toggled ]
        while IFS= read -r line; do
            printf '%s\n' "$line"
            [ "${SLOW_READER_LINE_US:-20000}" = 0 ] || usleep "${SLOW_READER_LINE_US:-20000}"
        done; } > /tmp/run.out ) &
    local job=$!
    keep_line_held held
    LOG=1 toggle-line "$PULL17" 64 "${SLOW_READER_EDGE_US:-2000}" > /tmp/toggles
    touch /tmp/toggled
    wait "$job"
    keep_ran run "$(cat /tmp/run.status)"
    keep toggles /tmp/toggles
    keep_line_info after
}
