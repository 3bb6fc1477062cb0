# The demo: linewatch watches line 17 for its minute while a simulated
# button on that line is pressed and released now and then, each time with
# a little contact bounce. The program's output goes straight to the
# console.

group_main() {
    export TZ=Europe/Berlin
    echo
    echo "linewatch on an emulated 32-bit ARM board; a button on line 17 is pressed now and then."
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
