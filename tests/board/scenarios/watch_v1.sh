# A kernel that refuses the version-2 probe, as one older than 5.10 does:
# the program watches through the version-1 interface. No TZ and no
# /etc/localtime: the times are in UTC.

scenario_probe_refused_watches_v1() {
    date -u -s "2026-01-15 08:30:00" > /dev/null
    watch_minute_with_button launch --refuse v2-line-info=25 -- linewatch
}
