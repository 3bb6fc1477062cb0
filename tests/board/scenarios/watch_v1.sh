# A kernel that refuses the version-2 probe, as one older than 5.10 does:
# the program watches through the version-1 interface. No TZ and no
# /etc/localtime: the times are in UTC.

scenario_probe_refused_watches_v1() {
    date -u -s "2026-01-15 08:30:00" > /dev/null
    keep_text utc_start "$(date -u +%s)"
    timed-run launch --refuse v2-line-info=25 -- linewatch > /tmp/run 2> /tmp/err &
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
