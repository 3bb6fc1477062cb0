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
