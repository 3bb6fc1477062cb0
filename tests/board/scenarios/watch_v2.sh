# The full minute with a button pressed and released on line 17, local
# time in Europe/Berlin on a clock set to a known summer day.

scenario_full_minute_with_edges() {
    date -u -s "2026-07-01 10:00:00" > /dev/null
    keep_text utc_start "$(date -u +%s)"
    TZ=Europe/Berlin timed-run linewatch > /tmp/run 2> /tmp/err &
    local runner=$!
    keep_line_held held
    sleep 1
    LOG=1 toggle-line "$PULL17" 6 700000 > /tmp/toggles
    wait "$runner"
    keep_text utc_end "$(date -u +%s)"
    keep run /tmp/run
    keep err /tmp/err
    keep toggles /tmp/toggles
    keep_line_info after
}
