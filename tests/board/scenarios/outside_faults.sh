# Faults from outside the program while it watches: a zone name that leads
# to a named pipe, in a 20 s watch with two edges from the button; and a
# sleep that is refused. (The chip taken away under the held line has a
# group of its own, chip_removal.sh: some kernels never let the next chip be
# gpiochip0 again.)

# A named pipe that nobody ever writes, where TZ points: opening it for
# reading would wait for ever. The times come in UTC and the watch ends on
# time; a watch that hangs is killed after two minutes.
scenario_zone_named_pipe() {
    mkdir -p /usr/share/zoneinfo/Test
    mkfifo /usr/share/zoneinfo/Test/Fifo
    watch_with_button 20 2 env TZ=Test/Fifo linewatch-20s-watch
}

# A sandbox that refuses the minute's sleep: an internal failure, reported
# on standard error with status 2 right after the announcement, and the
# line released; never a minute reported as over.
scenario_sleep_refused() {
    keep_run run launch --refuse sleep=1 -- linewatch
    keep_line_info after
}

# A zone name that leads to the kernel's log, whose reader takes each
# message away as it reads it: the file is never read, so the time is in
# UTC and a message written to the log before the watch is still there for
# the log's own reader.
scenario_zone_name_leads_to_kernel_log() {
    echo "linewatch-scenario-mark" > /dev/kmsg
    watch_one_edge TZ=../../../proc/kmsg
    timeout -s KILL 3 cat /proc/kmsg > /tmp/kmsg
    grep -c linewatch-scenario-mark /tmp/kmsg > /tmp/marks
    keep marks_left_in_kernel_log /tmp/marks
}

# An address space limited to 900 KiB, as a tight container may leave it:
# the program watches 20 s with two edges, or refuses in words; it never
# dies by a signal. The button presses only once the line is held.
scenario_address_space_of_900_kib() {
    keep_text utc_start "$(date -u +%s)"
    keep_text minute_slack "$MINUTE_SLACK_SECONDS"
    timed-run --reference 20 launch --address-space 900 -- linewatch-20s-watch > /tmp/run.out 2> /tmp/run.err &
    WATCH_JOB=$!
    wait_until held_or_ended "$WATCH_JOB"
    : > /tmp/toggles
    if line_held; then
        keep_line_info held
        sleep 1
        LOG=1 toggle-line "$PULL17" 2 700000 > /tmp/toggles
    fi
    wait_bounded "$WATCH_JOB" 140
    keep_watch_with_button
    keep_line_info after
}

# Address-space limits from roomy to far too small, each for a short
# watch: the program watches where its own needs fit, and below that
# refuses in words; only where not even the executable can be mapped may
# the start end by a signal, before the program says anything. Steps of
# 32 KiB near the bottom: the band of refusals, just below 256 KiB with
# 4 KiB pages, is only some 32 to 64 KiB wide, and 256 and 128 alone would
# step over it.
ADDRESS_SPACE_LIMITS_KIB="1024 768 640 512 384 256 224 192 128"
scenario_address_space_limits() {
    local kib
    keep_text limits "$ADDRESS_SPACE_LIMITS_KIB"
    for kib in $ADDRESS_SPACE_LIMITS_KIB; do
        keep_run "limit_$kib" timeout -s KILL 60 launch --address-space "$kib" -- linewatch-200ms-watch
        keep_line_info "after_$kib"
    done
}

held_or_ended() {  # held_or_ended JOB
    line_held || ! running "$1"
}
