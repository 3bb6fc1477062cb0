# The chip taken away under the held line, in a 20 s watch with two edges
# from the button: alone in its group, since on some kernels the board has
# no gpiochip0 afterwards.

reports_seen() {  # reports_seen COUNT TIMED_RUN_OUTPUT
    [ "$(grep -c '^[0-9]* | event:' "$2")" -ge "$1" ]
}

timed_run_ended() {  # timed_run_ended FILE
    grep -qE '^[0-9]+ (exit|killed) ' "$1"
}

# After two edges the chip goes away while the program holds the line:
# gpio-sim's device is taken offline, which on 6.1 and 6.12 waits until
# the program lets the line go; gpio-mockup's is unbound from its driver at
# once (its module refuses to go while a line is held, and stays pinned
# afterwards, so the device is bound again for the next chip). The watch
# must still end on time with status 0, sleeping meanwhile, and a chip made
# afterwards serves a new watch. Where the kernel lost track of the removed
# chip's line (5.10; 6.1 at times, as the release and the removal race),
# it keeps the number gpiochip0 for good and the next chip is gpiochip1:
# the new watch is asked for only on a gpiochip0, and no other scenario
# shares this one's boot.
scenario_chip_removed_mid_watch() {
    local removal remover pid deadline status samples=
    if [ "$CHIP_KIND" = mockup ]; then
        removal="echo gpio-mockup.0 > /sys/bus/platform/drivers/gpio-mockup/unbind"
    else
        removal="echo 0 > $SIM/live"
    fi
    keep_text removal_command "$removal"
    start_watch_with_button 20 2 linewatch-20s-watch
    wait_until reports_seen 2 /tmp/run.out
    set -- $(awk '$2 == "start" { print $1, $3; exit }' /tmp/run.out)
    pid=$2
    timed-run sh -c "$removal && echo removed" > /tmp/removal.out 2>&1 &
    remover=$!
    # The program's CPU time from just after the removal began to just
    # before the watch ended: samples count until 20 s after timed-run
    # started the program, less the 10 ms steps of /proc/uptime, a time
    # the watch, which starts later, surely lasts. The monotonic clock of
    # timed-run's stamps is the uptime's on a board that never suspends.
    deadline=$(( ${1%???????} + 2000 - 1 ))
    while cpu_ticks "$pid" && [ "$UPTIME" -lt "$deadline" ]; do
        samples="$samples$UPTIME $CPU_TICKS
"
        usleep 200000
    done
    wait_bounded "$WATCH_JOB" 120
    keep_watch_with_button
    keep_text cpu "$samples"
    # The program has let the line go: nothing holds the removal any more.
    wait_until timed_run_ended /tmp/removal.out
    keep removal.out /tmp/removal.out
    timed_run_ended /tmp/removal.out || return
    wait "$remover"

    CHIP_NAME=
    if [ "$CHIP_KIND" = mockup ]; then
        echo gpio-mockup.0 > /sys/bus/platform/drivers/gpio-mockup/bind
        chip_ready /sys/bus/platform/devices/gpio-mockup.0
    else
        rmdir "$SIM/bank0" "$SIM"
        make_chip "$CHIP_LINES"
    fi
    keep_text new_chip "$CHIP_NAME"
    [ "$CHIP_NAME" = gpiochip0 ] || return
    launch --default-signal 2 -- linewatch > /tmp/new.out 2> /tmp/new.err &
    local watcher=$!
    keep_line_held new_held
    wait_until [ -s /tmp/new.out ]
    toggle-line "$PULL17" 1 0
    wait_until has_lines 2 /tmp/new.out
    kill -INT "$watcher"
    wait_bounded "$watcher" 120
    status=$?
    echo "$TOGGLE_RELEASE" > "$PULL17"
    keep_ran new "$status"
    keep_line_info new_after
}
