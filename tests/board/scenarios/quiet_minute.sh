# A minute without edges while the wall clock jumps an hour ahead and
# then two hours back: the minute keeps its length.

scenario_clock_moved_during_quiet_minute() {
    keep_text minute_slack "$MINUTE_SLACK_SECONDS"
    TZ=Europe/Berlin timed-run --reference 60 linewatch > /tmp/run.out 2> /tmp/run.err &
    local runner=$!
    keep_line_held held
    sleep 15
    date -s "@$(( $(date +%s) + 3600 ))" > /dev/null
    sleep 15
    date -s "@$(( $(date +%s) - 7200 ))" > /dev/null
    wait "$runner"
    keep_ran run
    keep_line_info after
}
