# The release while edges stream: a build whose watch lasts 0.2 s requests
# the line, watches and releases it, over and over, while the simulated
# button toggles as fast as it can. Every run must end on its own with
# status 0, whole lines only, and leave the line free.

RACE_CYCLES=${RACE_CYCLES:-300}  # boot.sh --set RACE_CYCLES=N asks for fewer

scenario_release_while_edges_stream() {
    keep_text cycles_asked "$RACE_CYCLES"
    toggle-line "$PULL17" 0 0 &
    local toggler=$!
    local cycle=0 failed=0 reports=0 late=0 gaps=0 verdict status
    while [ "$cycle" -lt "$RACE_CYCLES" ]; do
        cycle=$((cycle + 1))
        timeout -s KILL 30 linewatch-short-watch > /tmp/out 2> /tmp/err
        status=$?
        verdict=$(awk -f /scenarios/check_cycle.awk /tmp/out)
        if [ "$status" != 0 ] || [ -s /tmp/err ] || [ "${verdict%% *}" != ok ] ||
           ! line-info 17 | grep -q '^free'; then
            failed=$((failed + 1))
            if [ "$failed" = 1 ]; then
                keep_text first_failure "cycle $cycle: status $status, $verdict, line $(line-info 17)"
                keep first_failure.out /tmp/out
                keep first_failure.err /tmp/err
            fi
            continue
        fi
        set -- $verdict
        reports=$((reports + $2))
        late=$((late + $3))
        gaps=$((gaps + $4))
    done
    kill "$toggler"
    keep_text summary "cycles=$cycle failed=$failed reports=$reports reports_after_closing_line=$late kernel_sequence_gaps=$gaps"
}
