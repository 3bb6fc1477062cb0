# The demo: linewatch watches line 17 for its minute while a simulated
# button on that line is pressed and released now and then, each time with
# a little contact bounce. The program's output goes straight to the
# console.

group_main() {
    local off
    # The kernel takes only the whole seconds from the board's real-time
    # clock; this takes the host's second from it as it starts.
    off=$(set-clock --from-rtc) || off=
    export TZ=Europe/Berlin
    echo
    echo "linewatch on an emulated 32-bit ARM board; a button on line 17 is pressed now and then."
    echo "Its times are Berlin's (+01:00 in winter, +02:00 in summer): the demo sets TZ=Europe/Berlin,"
    echo "as a board in Germany would have it; without TZ the board, which has no /etc/localtime, shows UTC."
    case $off in
        "") ;;
        -*) echo "The board's clock was set to the host's; a second later it was ${off#-} microseconds behind it." ;;
        *) echo "The board's clock was set to the host's; a second later it was ${off} microseconds ahead of it." ;;
    esac
    echo
    linewatch &
    local watcher=$!
    press_now_and_then &
    local button=$!
    wait "$watcher"
    kill "$button" 2> /dev/null
}

press_now_and_then() {
    sleep 2
    while :; do
        settle_to pull-down
        sleep 1
        settle_to pull-up
        sleep $((2 + RANDOM % 5))
    done
}

# Bounces between the two levels a few times, each for up to a
# millisecond, and comes to rest at $1.
settle_to() {
    local other=pull-up
    [ "$1" = pull-up ] && other=pull-down
    local bounces=$((RANDOM % 3))
    while [ "$bounces" -gt 0 ]; do
        echo "$1" > "$PULL17"
        usleep $((100 + RANDOM % 900))
        echo "$other" > "$PULL17"
        usleep $((100 + RANDOM % 900))
        bounces=$((bounces - 1))
    done
    echo "$1" > "$PULL17"
}
