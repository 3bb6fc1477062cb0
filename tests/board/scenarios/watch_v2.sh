# The full minute with a button pressed and released on line 17, local
# time in Europe/Berlin on a clock set to a known summer day.

scenario_full_minute_with_edges() {
    date -u -s "2026-07-01 10:00:00" > /dev/null
    watch_minute_with_button env TZ=Europe/Berlin linewatch
}
