# The release while edges stream: a build whose watch lasts 0.2 s requests
# the line, watches and releases it, over and over, while the simulated
# button toggles as fast as it can. Every run must end on its own with
# status 0, whole lines only, and leave the line free.
#
# The race goes on for RACE_SECONDS and must have run at least
# RACE_MIN_CYCLES cycles by then (boot.sh --set sets both per board): a
# slow or busy host runs fewer cycles, never a failed one. Progress goes to
# the console now and then, so a board that runs out of time shows how far
# it got.

RACE_SECONDS=${RACE_SECONDS:-360}
RACE_MIN_CYCLES=${RACE_MIN_CYCLES:-60}
RACE_PROGRESS_SECONDS=20

scenario_release_while_edges_stream() {
    keep_text bounds "seconds=$RACE_SECONDS min_cycles=$RACE_MIN_CYCLES"
    toggle-line "$PULL17" 0 0 &
    local toggler=$!
    local cycle=0 failed=0 reports=0 late=0 gaps=0 verdict status
    local started now next_progress
    started=$(uptime_seconds)
    now=$started
    next_progress=$((started + RACE_PROGRESS_SECONDS))
    while [ $((now - started)) -lt "$RACE_SECONDS" ]; do
        cycle=$((cycle + 1))
        timeout -s KILL 120 linewatch-200ms-watch > /tmp/cycle.out 2> /tmp/cycle.err
        status=$?
        verdict=$(awk -f /scenarios/check_cycle.awk /tmp/cycle.out)
        if [ "$status" != 0 ] || [ -s /tmp/cycle.err ] || [ "${verdict%% *}" != ok ] ||
           ! line-info 17 | grep -q '^free'; then
            failed=$((failed + 1))
            if [ "$failed" = 1 ]; then
                keep_text first_failure "cycle $cycle: status $status, $verdict, line $(line-info 17)"
                keep first_failure.out /tmp/cycle.out
                keep first_failure.err /tmp/cycle.err
            fi
        else
            set -- $verdict
            reports=$((reports + $2))
            late=$((late + $3))
            gaps=$((gaps + $4))
        fi
        now=$(uptime_seconds)
        if [ "$now" -ge "$next_progress" ]; then
            echo "@@@ progress $((now - started)) s: cycles=$cycle failed=$failed reports=$reports"
            next_progress=$((now + RACE_PROGRESS_SECONDS))
        fi
    done
    kill "$toggler"
    keep_text summary "cycles=$cycle failed=$failed reports=$reports reports_after_closing_line=$late kernel_sequence_gaps=$gaps seconds=$((now - started))"
}
