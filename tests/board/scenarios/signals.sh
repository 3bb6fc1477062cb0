# Deaths by signal during the minute: nothing printed after the
# announcement, and the kernel frees the line.

# The shell starts background jobs with SIGINT ignored; launch gives the
# program the default action, as a terminal's foreground job has it.
scenario_interrupt_during_watch() {
    launch --default-signal 2 -- linewatch > /tmp/run.out 2> /tmp/run.err &
    local pid=$!
    keep_line_held held
    sleep 2
    kill -INT "$pid"
    wait "$pid"
    keep_ran run "$?"
    keep_line_info after
}

# An ignored SIGINT stays ignored; an ignored SIGTERM does not.
scenario_inherited_ignores() {
    (trap '' INT TERM; exec linewatch) > /tmp/run.out 2> /tmp/run.err &
    local pid=$!
    keep_line_held held
    kill -INT "$pid"
    sleep 1
    kill -0 "$pid" 2>/dev/null && keep_text alive_after_sigint yes || keep_text alive_after_sigint no
    kill -TERM "$pid"
    wait "$pid"
    keep_ran run "$?"
    keep_line_info after
}

# The reader leaves after the first line; the next edge's line meets a
# broken pipe, which ends the program although its parent ignored SIGPIPE.
# On a busy board the reader may leave late, so the button goes on being
# pressed and released until the program has ended.
scenario_reader_gone_with_sigpipe_ignored() {
    rm -f /tmp/run.status
    ( { (trap '' PIPE; exec linewatch) 2> /tmp/run.err; echo $? > /tmp/run.status; } | head -n 1 > /tmp/run.out ) &
    local job=$!
    keep_line_held held
    wait_until [ -s /tmp/run.out ]
    local presses=0
    until [ -s /tmp/run.status ] || [ "$presses" -ge 300 ]; do
        toggle-line "$PULL17" 2 200000
        presses=$((presses + 1))
    done
    keep_ran run "$(cat /tmp/run.status 2>/dev/null)"
    kill "$job" 2>/dev/null
    wait "$job"
    keep_line_info after
}

# The program's own wake signal (SIGURG), sent from outside over and over
# while the button makes six edges in a 20 s watch: it changes nothing. With
# the signal unblocked it interrupts the minute's sleep, which goes on to
# the same end; blocked in the mask the program inherits, it can only reach
# the event thread, waiting for the next edge, whose read goes on.
wake_signals_during_watch() {  # wake_signals_during_watch LAUNCH_OPTION...
    local pid toggler
    keep_text utc_start "$(date -u +%s)"
    keep_text minute_slack "$MINUTE_SLACK_SECONDS"
    timed-run --reference 20 launch "$@" -- linewatch-20s-watch > /tmp/run.out 2> /tmp/run.err &
    WATCH_JOB=$!
    keep_line_held held
    wait_watching /tmp/run.out
    pid=$(awk '$2 == "start" { print $3; exit }' /tmp/run.out)
    LOG=1 toggle-line "$PULL17" 6 700000 > /tmp/toggles &
    toggler=$!
    while running "$toggler"; do
        kill -URG "$pid"
        usleep 50000
    done
    wait "$toggler"
    wait_bounded "$WATCH_JOB" 140
    keep_watch_with_button
    keep_line_info after
}

scenario_wake_signal_from_outside_during_sleep() {
    wake_signals_during_watch
}

scenario_wake_signal_from_outside_during_read() {
    wake_signals_during_watch --block-signal 23
}
