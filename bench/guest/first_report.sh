# The emulated board's group for bench/first_report.sh: first-report-probe
# with each preparation in turn, FIRST_REPORT_RUNS rounds, one press and
# release of the button per run. Each run prints one line on the console:
#   @@@ first-report PARTS first minflt=N majflt=N later minflt=N majflt=N
# or "@@@ first-report PARTS failed". The zone is Europe/Berlin, loaded at
# the first report as linewatch loads it.
group_main() {
    local round=0 parts
    while [ "$round" -lt "${FIRST_REPORT_RUNS:-8}" ]; do
        for parts in none arena lines arena,lines; do
            echo "$TOGGLE_RELEASE" > "$PULL17"
            TZ=Europe/Berlin first-report-probe "$parts" > /tmp/out 2> /tmp/err &
            local pid=$!
            if wait_line_held; then
                toggle-line "$PULL17" 2 500000
            fi
            wait "$pid"
            if grep -q '^first ' /tmp/err; then
                echo "@@@ first-report $parts $(grep '^first ' /tmp/err)"
            else
                echo "@@@ first-report $parts failed: $(cat /tmp/err)"
            fi
        done
        round=$((round + 1))
    done
}
