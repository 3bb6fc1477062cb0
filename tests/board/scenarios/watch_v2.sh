# The full minute with a button pressed and released on line 17, local
# time in Europe/Berlin on a clock set to a known summer day; and the
# memory the program holds once it has reported a burst of edges.

scenario_full_minute_with_edges() {
    date -u -s "2026-07-01 10:00:00" > /dev/null
    watch_minute_with_button env TZ=Europe/Berlin linewatch
}

# 300 edges as fast as the button makes them, the zone read at the first
# report: then the program's resident memory (smaps_rollup: the 6.1
# kernel's VmHWM misses the pages of a program with few page faults) and
# the kernel's page size, and SIGTERM ends it.
scenario_resident_memory_after_a_burst() {
    env TZ=Europe/Berlin linewatch > /tmp/run.out 2> /tmp/run.err &
    local pid=$!
    wait_line_held
    wait_watching /tmp/run.out
    toggle-line "$PULL17" 300 0
    wait_until has_lines 2 /tmp/run.out
    sleep 1
    grep '^Rss:' "/proc/$pid/smaps_rollup" > /tmp/rss
    keep rss /tmp/rss
    grep -m 1 '^KernelPageSize:' "/proc/$pid/smaps" > /tmp/page
    keep page /tmp/page
    kill "$pid"
    wait "$pid"
    keep_ran run "$?"
}
