# Local time after a zone file's last transition comes from the rule at the
# file's end: Debian's Europe/Berlin lists transitions up to 2037 only, and
# the slim Slim/Berlin that zic makes from tests/slim_zones.zi stops in
# 1996. One edge each, with the clock where only that rule decides.

# The board's clock still shows the host's date while the group is read.
THIS_YEAR=$(date -u +%Y)

# Sets the clock to $1 (seconds since the epoch), runs linewatch with TZ=$2
# until it has reported one falling edge, ends it with SIGTERM, and keeps
# its run with the clock's readings before and after.
one_edge() {  # one_edge SECONDS TZ
    set-clock "$1"
    keep_text utc_start "$(set-clock)"
    TZ=$2 linewatch > /tmp/run.out 2> /tmp/run.err &
    local pid=$!
    wait_line_held
    toggle-line "$PULL17" 1 0
    wait_until has_lines 2 /tmp/run.out
    keep_text utc_end "$(set-clock)"
    kill "$pid"
    wait "$pid"
    local status=$?
    echo "$TOGGLE_RELEASE" > "$PULL17"
    keep_ran run "$status"
}

scenario_slim_berlin_winter_this_year() {
    keep_text this_year "$THIS_YEAR"
    one_edge "$(date -u -d "$THIS_YEAR-01-15 12:00:00" +%s)" Slim/Berlin
}

scenario_slim_berlin_summer_this_year() {
    keep_text this_year "$THIS_YEAR"
    one_edge "$(date -u -d "$THIS_YEAR-07-01 12:00:00" +%s)" Slim/Berlin
}

# 2040-07-01T10:00:00Z: summer time, from the footer of Debian's file. Last
# in the group: a program run in 2040 keeps an access time past 2038, and
# the board's busybox, whose time is 32 bits wide, then fails to stat it
# ("Value too large for defined data type") before running it again.
scenario_berlin_summer_2040() {
    one_edge 2224749600 Europe/Berlin
}
