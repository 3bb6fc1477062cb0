#!/usr/bin/env bash
# boot.sh [--board BOARD | --kernel KERNEL] [--programs DIR] [--set NAME=VALUE]... ARM_BUILD_DIR GROUP_SCRIPT [LOG]:
# boots an emulated ARM board with the ARM build's programs, runs the
# group's scenarios in it and writes its console to LOG (without LOG: to
# this terminal, live). BOARD is one of boards.list, whose kernel, left-out
# scenarios and settings it takes; KERNEL is one that prepare.sh knows
# (default: prepare.sh's default), booted without settings. DIR holds the linewatch
# executables to run there and, optionally, guest tools of their own
# (default: the ARM build's); each --set becomes a shell variable of the
# scenarios, after (and so over) the board's settings. The board powers off
# when the group is done; a board that runs past BOARD_TIMEOUT seconds
# (default: the timeout= line below, a hang and not a slow host) is stopped, the boot counts as
# failed, and the log ends with a line that names the scenario that was
# running and its last progress. The files of the
# directory BOARD_EXTRA_ROOT, if set, are added to the board's root.
# For boots that must repeat exactly (bench/count), where unset nothing
# changes:
#   BOARD_QEMU_EXTRA     further QEMU arguments (words, split at spaces)
#   BOARD_MACHINE_EXTRA  properties appended to the board's -M option
#   BOARD_APPEND_EXTRA   further kernel arguments
#   BOARD_HOST_CLOCK     the clock (seconds since 1970) the board takes when
#                        its own is behind it (default: this machine's now);
#                        0 leaves the board's clock as its RTC set it
#   BOARD_SAME_ROOT      1: the root's archive is the same bytes at every
#                        boot (every file dated 2026-07-01 10:00 UTC, inodes
#                        numbered in order, names sorted), since even the
#                        digits of a date cost the kernel's unpacking a few
#                        instructions more or less
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kernel=
programs=
settings=()
while [ $# -gt 0 ]; do
    case "$1" in
        --board)
            fields=$(python3 -B "$here/boards.py" shell "$2") || exit 2
            eval "$fields"
            kernel=$board_kernel
            [ -z "$board_left_out" ] || settings+=("SKIP_SCENARIOS=$board_left_out")
            for setting in $board_settings; do settings+=("$setting"); done
            shift 2 ;;
        --kernel) kernel=$2; shift 2 ;;
        --programs) programs=$2; shift 2 ;;
        --set) settings+=("$2"); shift 2 ;;
        *) break ;;
    esac
done
# SHUFFLE_SEED=random (a board's setting) runs the group's scenarios in an
# order drawn now, from BOARD_SHUFFLE_SEED where set: the seed is printed,
# so that the order can be repeated. A boot that must repeat exactly
# (BOARD_SAME_ROOT=1) keeps the file's order.
for index in ${settings[@]+"${!settings[@]}"}; do
    if [ "${settings[$index]}" = SHUFFLE_SEED=random ]; then
        if [ "${BOARD_SAME_ROOT:-0}" = 1 ]; then
            unset "settings[$index]"
            continue
        fi
        seed=${BOARD_SHUFFLE_SEED:-$(( $(date +%s%N) / 1000 % 1000000 ))}
        settings[$index]=SHUFFLE_SEED=$seed
        echo "The scenarios run in a shuffled order, seed $seed; BOARD_SHUFFLE_SEED=$seed repeats it"
    fi
done
arm_build=$(cd "$1" && pwd)
group=$2
log=${3:-}
programs=$(cd "${programs:-$arm_build}" && pwd)
tools=$arm_build/guest
[ -d "$programs/guest" ] && tools=$programs/guest

board=$("$here/prepare.sh" ${kernel:+"$kernel"})
qemu= chip=
. "$board/board.conf"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/{bin,lib/modules,scenarios,proc,sys,dev,tmp,etc,usr/share/zoneinfo/Europe}
cp "$board/busybox" "$root/bin/busybox"
cp "$board"/modules/. "$root/lib/modules/" -r
cp "$programs/linewatch" "$programs/linewatch-200ms-watch" "$programs/linewatch-20s-watch" "$tools"/* "$root/bin/"
cp /usr/share/zoneinfo/Europe/Berlin "$root/usr/share/zoneinfo/Europe/"
# Slim zone files (Slim/Berlin and others), whose footer rule gives today's
# local time, from the zones the unit tests read too; zic is Debian's, from
# libc-bin.
"$(command -v zic || echo /usr/sbin/zic)" -b slim -d "$root/usr/share/zoneinfo" "$here/../tests/slim_zones.zi"
cp "$here/guest/init.sh" "$root/init"
cp "$here/guest/lib.sh" "$here/guest/check_cycle.awk" "$here/report_line.ere" "$here/scenario.ere" \
   "$root/scenarios/"
cp "$group" "$root/scenarios/group.sh"
{
    echo "CHIP_KIND=$chip"
    echo "HOST_CLOCK=${BOARD_HOST_CLOCK:-$(date -u +%s)}"
    for setting in ${settings[@]+"${settings[@]}"}; do printf "%s='%s'\n" "${setting%%=*}" "${setting#*=}"; done
} > "$root/scenarios/board.conf"
if [ -n "${BOARD_EXTRA_ROOT:-}" ]; then
    cp -a "$BOARD_EXTRA_ROOT"/. "$root/"
fi
chmod 755 "$root" "$root/init"
if [ "${BOARD_SAME_ROOT:-0}" = 1 ]; then
    find "$root" -exec touch -h -d @1782900000 {} +
    (cd "$root" && find . | LC_ALL=C sort | cpio -o -H newc -R 0:0 --reproducible --quiet) > "$root.cpio"
else
    (cd "$root" && find . | cpio -o -H newc -R 0:0 --quiet) > "$root.cpio"
fi
trap 'rm -rf "$root" "$root.cpio"' EXIT

if [ -n "${BOARD_MACHINE_EXTRA:-}" ]; then
    [[ $qemu =~ -M\ [^\ ]+ ]] || { echo "boot.sh: no -M option in $qemu" >&2; exit 1; }
    qemu=${qemu/"${BASH_REMATCH[0]}"/"${BASH_REMATCH[0]},$BOARD_MACHINE_EXTRA"}
fi
timeout=${BOARD_TIMEOUT:-1500}
boot=(timeout --foreground "$timeout"
      $qemu -m 512 -display none -monitor none -serial stdio -nic none -no-reboot
      -kernel "$board/vmlinuz" -initrd "$root.cpio"
      -append "console=ttyAMA0 quiet loglevel=3 panic=-1${BOARD_APPEND_EXTRA:+ $BOARD_APPEND_EXTRA}"
      ${BOARD_QEMU_EXTRA:-})
if [ -z "$log" ]; then
    "${boot[@]}"
else
    started=$(date +%s)
    status=0
    "${boot[@]}" < /dev/null > "$log" 2>&1 || status=$?
    ran=$(( $(date +%s) - started ))
    echo "The board ran for $ran s; console in $log"
    if [ "$status" -ne 0 ]; then
        # Which scenario was running: the last one started and not done.
        where=$(awk '/^@@@ scenario / { name = $3; progress = "" }
                     /^@@@ done / && $3 == name { name = "" }
                     /^@@@ progress / { progress = substr($0, 5) }
                     END { if (name == "") print "between scenarios";
                           else print "in scenario " name (progress == "" ? "" : ", last " progress) }' "$log" |
                tr -d '\r')
        reason="did not power off by itself (status $status)"
        [ "$status" -eq 124 ] && reason="ran out of its $timeout s"
        echo "@@@ stopped: the board $reason after $ran s, $where" >> "$log"
        echo "The board $reason, $where; its console ends:"
        tail -n 40 "$log"
        exit 1
    fi
    if grep -q '^@@@ board-failed' "$log"; then
        # The board's set-up names its reason with the marker, but for the chip's.
        reason=$(sed -n 's/^@@@ board-failed: //p' "$log" | tr -d '\r' | sed -n 1p)
        if [ -n "$reason" ]; then
            echo "The board could not be set up: $reason; the console:"
        else
            echo "The simulated GPIO chip could not be set up; the console:"
        fi
        cat "$log"
        exit 1
    fi
fi
