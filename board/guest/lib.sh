# Shell functions for the scenarios on the emulated board.
#
# Results leave the guest on the console, where kernel messages may come
# between lines; so each piece of evidence travels base64-encoded between
# markers, and the host decodes and judges it:
#   @@@ scenario NAME
#   @@@ keep LABEL
#   <base64 lines>
#   @@@ end
#   @@@ done NAME
# A program's run RUN leaves RUN.out, RUN.err and RUN.status: the scenarios
# write its streams to /tmp/RUN.out and /tmp/RUN.err, and keep_ran keeps
# them.

CHIP_LINES=32
SIM=/sys/kernel/config/gpio-sim/board
# What boot.sh says of this board: CHIP_KIND (sim: the kernel's gpio-sim;
# mockup: gpio-mockup, on kernels before gpio-sim; soc: the SoC's own GPIO
# controller, which makes no edges under emulation), the host's clock when
# the board was made (HOST_CLOCK) and the group's settings.
CHIP_KIND=sim
[ -f /scenarios/board.conf ] && . /scenarios/board.conf
# How late the minute's closing line may come after the reference timer
# (boards.list says when a board needs more).
MINUTE_SLACK_SECONDS=${MINUTE_SLACK_SECONDS:-1}

# The board's own GPIO controller is gpiochip0 at boot; let it go, so the
# simulated chip takes that name.
board_setup() {
    # Running a program past 2038 would leave it with an access time that
    # the board's busybox, whose time is 32 bits wide, cannot stat: the
    # shell would no longer find it by name.
    mount -o remount,noatime / || return 1
    # A board without a real-time clock (the Zero) starts in 1970; it takes
    # the host's time, as a board on a network would.
    [ "$(date -u +%s)" -ge "${HOST_CLOCK:-0}" ] || set-clock "$HOST_CLOCK"
    # A board that stands for a page size must have it (PAGE_KIB); the
    # reason goes to the host with the marker.
    if [ -n "${PAGE_KIB:-}" ]; then
        local pages
        pages=$(awk '/^KernelPageSize:/ { print $2; exit }' /proc/self/smaps)
        [ "$pages" = "$PAGE_KIB" ] ||
            { echo "@@@ board-failed: the kernel's pages are $pages KiB, not $PAGE_KIB (PAGE_KIB)"; return 1; }
    fi
    echo gpio-keys > /sys/bus/platform/drivers/gpio-keys/unbind 2>/dev/null
    for device in /sys/bus/amba/drivers/pl061_gpio/*.pl061; do
        [ -e "$device" ] && basename "$device" > /sys/bus/amba/drivers/pl061_gpio/unbind
    done
    if [ "$CHIP_KIND" = soc ]; then
        wait_until [ -c /dev/gpiochip0 ] || return 1
        note_board_state
        return
    fi
    if [ "$CHIP_KIND" = mockup ]; then
        mkdir -p /sys/kernel/debug
        mount -t debugfs debugfs /sys/kernel/debug || return 1
    else
        local module
        for module in $(cat /lib/modules/load); do
            insmod "/lib/modules/$module" || return 1
        done
        mkdir -p /sys/kernel/config
        mount -t configfs configfs /sys/kernel/config || return 1
    fi
    make_chip "$CHIP_LINES" || return 1
    note_board_state
}

# What reset_board puts back: the clock's offset from the time since boot,
# the files of the root and of /dev, and the mounts, as board_setup left
# them.
BOARD_STATE=/scenarios/state
note_board_state() {
    mkdir -p "$BOARD_STATE"
    CLOCK_AT_BOOT=$(( $(set-clock) - $(uptime_seconds) ))
    board_files > "$BOARD_STATE/files"
    board_mounts > "$BOARD_STATE/mounts"
}

board_files() {
    find / /dev -xdev 2> /dev/null | grep -v "^$BOARD_STATE/"
}

board_mounts() {
    awk '{ print $2 }' /proc/mounts
}

# Ends every process but this shell (the board's init), the kernel's own
# threads (kthreadd, 2, and its children) and zombies, and waits until they
# are gone, so that nothing of theirs holds the line any more. The one awk
# leaves itself out.
end_other_processes() {
    local others tries
    for tries in 1 2 3 4 5 6 7 8 9 10; do
        others=$(awk 'BEGIN { getline self < "/proc/self/stat"; split(self, own, " ") }
                      $1 != own[1] && $1 > 2 && $4 != 2 && $3 != "Z" { print $1 }' /proc/[0-9]*/stat 2> /dev/null)
        [ -z "$others" ] && return 0
        kill -KILL $others 2> /dev/null
        wait 2> /dev/null
        usleep 20000
    done
    return 1
}

# Puts the board back as board_setup left it, before each scenario: no
# process of an earlier one, the clock on the host's time again, no mount
# or file an earlier one made, a fresh /tmp, and a new chip with line 17
# free. Fails, saying why, where it cannot.
reset_board() {
    end_other_processes || { echo "processes of an earlier scenario would not end"; return 1; }
    local mount
    for mount in $(board_mounts | grep -vxF -f "$BOARD_STATE/mounts" | sed -n '1!G;h;$p'); do
        umount -l "$mount" || { echo "cannot unmount $mount"; return 1; }
    done
    set-clock $((CLOCK_AT_BOOT + $(uptime_seconds))) || { echo "cannot set the clock"; return 1; }
    local file
    cd /
    umount -l /tmp && mount -t tmpfs -o noatime tmpfs /tmp || { echo "cannot make /tmp afresh"; return 1; }
    cd /tmp
    rm -f /dev/gpiochip0
    board_files | grep -vxF -f "$BOARD_STATE/files" | sed -n '1!G;h;$p' |
        while IFS= read -r file; do rm -rf "$file"; done
    if [ "$CHIP_KIND" = soc ]; then
        local number
        number=$(cat /sys/bus/gpio/devices/gpiochip0/dev) || { echo "the SoC's chip is gone"; return 1; }
        mknod -m 600 /dev/gpiochip0 c "${number%:*}" "${number#*:}" || { echo "cannot make /dev/gpiochip0"; return 1; }
    else
        make_chip "$CHIP_LINES" || { echo "the chip could not be made again: it is ${CHIP_NAME:-none}"; return 1; }
    fi
    [ "$(line-info 17)" = free ] || { echo "line 17 is not free: $(line-info 17 2>&1)"; return 1; }
}

# (Re)makes the simulated chip with $1 lines; it becomes /dev/gpiochip0.
# PULL17 is then the file whose writes move line 17 as a button would, and
# toggle-line learns from TOGGLE_PRESS and TOGGLE_RELEASE what to write.
make_chip() {
    if [ "$CHIP_KIND" = mockup ]; then
        rmmod gpiomockup 2>/dev/null
        insmod /lib/modules/gpiomockup.ko gpio_mockup_ranges=-1,"$1" || return 1
        export TOGGLE_PRESS=0 TOGGLE_RELEASE=1
        chip_ready /sys/bus/platform/devices/gpio-mockup.0
        return
    fi
    if [ -d "$SIM" ]; then
        echo 0 > "$SIM/live"
        rmdir "$SIM/bank0"
        rmdir "$SIM"
    fi
    mkdir -p "$SIM/bank0" || return 1
    echo "$1" > "$SIM/bank0/num_lines"
    echo 1 > "$SIM/live" || return 1
    export TOGGLE_PRESS=pull-down TOGGLE_RELEASE=pull-up
    chip_ready "/sys/devices/platform/$(cat "$SIM/dev_name")"
}

has_chip() {  # has_chip DEVICE_DIRECTORY
    [ -d "$(echo "$1"/gpiochip*)" ]
}

# Learns the name the kernel gave the chip of the platform device $1
# (CHIP_NAME) and the pull file of its line 17 (PULL17), and waits for the
# chip's node. Fails where the chip is not gpiochip0, which a kernel that
# still holds an earlier chip's number may do.
chip_ready() {  # chip_ready DEVICE_DIRECTORY
    local chip
    wait_until has_chip "$1" || return 1
    chip=$(echo "$1"/gpiochip*)
    CHIP_NAME=${chip##*/}
    if [ "$CHIP_KIND" = mockup ]; then
        PULL17=/sys/kernel/debug/gpio-mockup/$CHIP_NAME/17
    else
        PULL17=$chip/sim_gpio17/pull
    fi
    wait_until [ -c "/dev/$CHIP_NAME" ] && [ "$CHIP_NAME" = gpiochip0 ]
}

# Runs "$@" every 100 ms until it succeeds. Gives up after 1200 tries (two
# minutes or more): only what never happens fails, not what a slow host
# makes late.
wait_until() {
    local i=0
    until "$@"; do
        [ $i -ge 1200 ] && return 1
        usleep 100000
        i=$((i + 1))
    done
}

# Seconds since boot: the wall clock may have been set by other scenarios.
uptime_seconds() {
    local up
    read -r up _ < /proc/uptime
    echo "${up%.*}"
}

# Sets PROCESS_STAT to the fields of /proc/$1/stat while process $1 runs;
# fails once it is gone or a zombie. Shell built-ins only, so that polling
# costs no process of its own.
process_stat() {  # process_stat PID
    read -r PROCESS_STAT 2>/dev/null < "/proc/$1/stat" || return 1
    set -- $PROCESS_STAT
    [ "$3" != Z ]
}

# Succeeds while process $1 runs: neither gone nor a zombie.
running() {  # running PID
    process_stat "$1"
}

# Sets CPU_TICKS to the CPU time process $1 has used (user and system, in
# clock ticks) and UPTIME to the hundredths of a second since boot, read
# after it; fails once the process has ended. Built-ins only: the sampling
# itself takes little of the CPU.
cpu_ticks() {  # cpu_ticks PID
    local up
    process_stat "$1" || return 1
    set -- $PROCESS_STAT
    CPU_TICKS=$(( ${14} + ${15} ))
    read -r up _ < /proc/uptime
    UPTIME=${up%.*}${up#*.}
}

# Succeeds once FILE has COUNT lines or more.
has_lines() {  # has_lines COUNT FILE
    [ "$(wc -l < "$2")" -ge "$1" ]
}

# Waits for the background job $1 at most SECONDS; a job that still runs
# then hangs. Its children are killed, or the job itself where it has none
# (a timed-run then reports "killed 9" of its program), and the kill is
# kept as evidence: the scenario fails, not the board.
wait_bounded() {  # wait_bounded JOB SECONDS
    local limit victims
    limit=$(( $(uptime_seconds) + $2 ))
    while running "$1" && [ "$(uptime_seconds)" -lt "$limit" ]; do
        usleep 200000
    done
    if running "$1"; then
        keep_text hung "still running $2 s after the wait began; killed"
        victims=$(awk -v parent="$1" '$4 == parent { print $1 }' /proc/[0-9]*/stat 2> /dev/null)
        kill -KILL ${victims:-$1}
    fi
    wait "$1"
}

keep() {  # keep LABEL FILE
    echo "@@@ keep $1"
    base64 < "$2"
    echo "@@@ end"
}

keep_gz() {  # keep_gz LABEL FILE: as keep, compressed; the host decompresses it
    echo "@@@ keep $1.gz"
    gzip -c < "$2" | base64
    echo "@@@ end"
}

keep_text() {  # keep_text LABEL TEXT
    echo "@@@ keep $1"
    printf '%s' "$2" | base64
    echo "@@@ end"
}

# Keeps the run RUN: the files /tmp/RUN.out and /tmp/RUN.err that exist
# (and removes them, so that a later run leaves its own), and STATUS, where
# given, as RUN.status. The files are opened and unlinked, never stat'ed:
# busybox, whose time is 32 bits wide, fails to stat a file written after
# 2038.
keep_ran() {  # keep_ran RUN [STATUS]
    local stream
    [ $# -lt 2 ] || keep_text "$1.status" "$2"
    for stream in out err; do
        # In a subshell: a failed redirection of a special built-in such
        # as ':' ends the shell that runs it.
        (: < "/tmp/$1.$stream") 2> /dev/null || continue
        keep "$1.$stream" "/tmp/$1.$stream"
        unlink "/tmp/$1.$stream"
    done
}

# Runs a command as the run RUN, its standard output and error kept apart
# and its exit status noted.
keep_run() {  # keep_run RUN COMMAND [ARG]...
    local run=$1
    shift
    "$@" > "/tmp/$run.out" 2> "/tmp/$run.err" < /dev/null
    keep_ran "$run" "$?"
}

# Succeeds while line 17 is held; fails where it is free and where
# line-info cannot tell (no chip, say).
line_held() {
    case $(line-info 17 2> /dev/null) in
        used*) return 0 ;;
        *) return 1 ;;
    esac
}

# Waits until line 17 is held; fails if it never is.
wait_line_held() {
    wait_until line_held
}

# Waits until the watch is announced in FILE, the program's output, plain
# or stamped by timed-run. The line shows as used while its request is
# still being made, before its edges are detected; the announcement comes
# once the request is whole, so an edge made after it is seen.
wait_watching() {  # wait_watching FILE
    wait_until grep -q 'Watching Pin 17\.\.\.$' "$1"
}

# Waits until line 17 is held, then keeps what the kernel says about it.
keep_line_held() {  # keep_line_held LABEL
    wait_line_held
    keep_line_info "$1"
}

keep_line_info() {  # keep_line_info LABEL
    line-info 17 > /tmp/line-info 2>&1
    keep "$1" /tmp/line-info
}

# The group's scenarios, but for those named in SKIP_SCENARIOS, in file
# order; with SHUFFLE_SEED set, in the order that seed gives (busybox awk's
# random numbers from it, the same order on every board of one busybox).
group_scenarios() {
    local scenario
    for scenario in $(grep -E -f /scenarios/scenario.ere /scenarios/group.sh | cut -d '(' -f 1); do
        case " ${SKIP_SCENARIOS:-} " in *" ${scenario#scenario_} "*) continue ;; esac
        echo "${scenario#scenario_}"
    done | if [ -n "${SHUFFLE_SEED:-}" ]; then
        awk -v seed="$SHUFFLE_SEED" 'BEGIN { srand(seed) } { print rand(), $0 }' | sort -n | cut -d ' ' -f 2
    else
        cat
    fi
}

# Runs the group's scenarios, each on a board put back as board_setup left
# it; a board that cannot be put back fails the scenario, with the reason.
run_group() {
    local scenario scenarios first=yes
    scenarios=$(group_scenarios)
    [ -z "${SHUFFLE_SEED:-}" ] || echo "@@@ order shuffled with seed $SHUFFLE_SEED:" $scenarios
    for scenario in $scenarios; do
        echo "@@@ scenario $scenario"
        # The first finds the board as board_setup left it. The reset runs
        # in this shell, not a subshell: it ends every other process.
        if [ -n "$first" ] || reset_board > "$BOARD_STATE/reset" 2>&1; then
            first=
            "scenario_$scenario"
        else
            keep board_not_reset "$BOARD_STATE/reset"
        fi
        echo "@@@ done $scenario"
    done
}

# Starts "$@" (a watch of SECONDS) as the run "run" under timed-run, in the
# background (its job: WATCH_JOB), and once it holds line 17 lets the button
# make EDGES edges, 0.7 s apart.
start_watch_with_button() {  # start_watch_with_button SECONDS EDGES COMMAND [ARG]...
    local seconds=$1 edges=$2
    shift 2
    keep_text utc_start "$(date -u +%s)"
    keep_text minute_slack "$MINUTE_SLACK_SECONDS"
    timed-run --reference "$seconds" "$@" > /tmp/run.out 2> /tmp/run.err &
    WATCH_JOB=$!
    keep_line_held held
    wait_watching /tmp/run.out
    sleep 1
    LOG=1 toggle-line "$PULL17" "$edges" 700000 > /tmp/toggles
}

# After the watch's job ended: keeps the clock, the stamped output and the
# button's log.
keep_watch_with_button() {
    keep_text utc_end "$(date -u +%s)"
    keep_ran run
    keep toggles /tmp/toggles
}

# Runs "$@" (a watch of SECONDS) under timed-run while the button on line
# 17 makes EDGES edges, 0.7 s apart, and keeps the stamped output, the
# button's log and the line's state.
watch_with_button() {  # watch_with_button SECONDS EDGES COMMAND [ARG]...
    start_watch_with_button "$@"
    wait_bounded "$WATCH_JOB" $(($1 + 120))
    keep_watch_with_button
    keep_line_info after
}

# The full minute, with the button pressed and released three times.
watch_minute_with_button() {
    watch_with_button 60 6 "$@"
}

# Runs linewatch under env with the arguments (TZ=..., -u TZ) under
# timed-run until it has reported one falling edge, ends it with SIGTERM,
# and keeps its stamped run, the press's log and the clock's whole seconds
# before and after.
watch_one_edge() {  # watch_one_edge ENV_ARGUMENT...
    keep_text utc_start "$(set-clock)"
    timed-run env "$@" linewatch > /tmp/run.out 2> /tmp/run.err &
    local job=$!
    wait_line_held
    wait_watching /tmp/run.out
    LOG=1 toggle-line "$PULL17" 1 0 > /tmp/toggles
    wait_until has_output_lines 2 /tmp/run.out
    keep_text utc_end "$(set-clock)"
    kill "$(awk '$2 == "start" { print $3 }' /tmp/run.out)"
    wait "$job"
    echo "$TOGGLE_RELEASE" > "$PULL17"
    keep_ran run
    keep toggles /tmp/toggles
}

# The program under timed-run wrote COUNT lines (timed-run's own lines
# left out).
has_output_lines() {  # has_output_lines COUNT FILE
    [ "$(grep -c '^[0-9]* | ' "$2")" -ge "$1" ]
}
