# A kernel that refuses the version-2 probe with EINVAL, as one older than
# 5.10 does (it answers every request it does not know so):
# the program watches through the version-1 interface. No TZ and no
# /etc/localtime: the times are in UTC.
#
# A kernel built without the version-1 interface (GPIO_V1=absent: Debian's
# from 7.x on) answers that request with EINVAL too: then the program
# refuses, at once, and leaves the line free.
scenario_probe_refused() {
    local gpio_v1=${GPIO_V1:-present}
    keep_text gpio_v1 "$gpio_v1"
    if [ "$gpio_v1" = absent ]; then
        keep_run run timeout -s KILL 60 launch --refuse v2-line-info=22 -- linewatch
        keep_line_info after
        return
    fi
    date -u -s "2026-01-15 08:30:00" > /dev/null
    watch_minute_with_button launch --refuse v2-line-info=22 -- linewatch
}
