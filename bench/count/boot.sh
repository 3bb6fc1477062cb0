#!/usr/bin/env bash
# bench/count/boot.sh BOARD USER_END BUILD PROGRAMS ROOT LOG MARKS [OFFSET_US]:
# one counting boot of the board BOARD (a board of the board part's list,
# board/boards.list, e.g. armmp-6.1) with the linewatch executables of the
# build PROGRAMS, the guest tools of the build BUILD, the files of ROOT added
# (bench/run.sh puts the peers and /bench/config.sh there) and the group
# bench/guest/count.sh; the console goes to LOG, the plugin's marks to
# MARKS. USER_END is the first address above user space on that kernel:
# the plugin counts code below it as user space, above it as the kernel's.
# OFFSET_US (default 0) is the board's sleep before its first window (see
# count.sh). Needs build-bench/count/instruction_count.so (bench/run.sh
# builds it).
#
# The boot is made to repeat exactly, instruction for instruction; two
# boots with the same settings count the same instructions in every window.
# Each setting takes away one thing that varies between boots otherwise:
#   icount      -icount shift=5,sleep=off: the guest's clocks follow the
#               instructions it has run (2^5 ns each) instead of the host's
#               time, and an idle CPU jumps to its next timer at once;
#               -smp 1. Without it timer interrupts follow the host.
#   rtc         -rtc base=2026-07-01T10:00:00,clock=vm: the wall clock
#               starts at the same second and runs on the guest's clock
#   clock       the board's scripts do not set the wall clock from this
#               machine's (the board part's BOARD_HOST_CLOCK=0)
#   dtb         -M virt,dtb-randomness=off: no random rng-seed and
#               kaslr-seed in the device tree
#   norandmaps  the kernel argument: no randomised user addresses, so that
#               a further program moves no other's addresses
#   root        the root's archive is the same bytes at every boot
#               (BOARD_SAME_ROOT=1): the dates and inode numbers of its
#               files change the instructions the kernel spends unpacking
#               it, and from there on every interrupt falls elsewhere
# Inside the boot, count.sh seeds the kernel's random generator before
# anything is counted (bench-probe seed-random): unseeded, the arm64
# kernel spends some 20,000 more instructions on every system call until
# interrupts have fed it, minutes into the boot.
# COUNT_FIXES names the settings taken (default: all); fewer are for
# finding what makes counts vary. BOARD_TIMEOUT bounds the boot as for the
# board part's boot.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
project=$(cd "$here/../.." && pwd)
if [ $# -ne 7 ] && [ $# -ne 8 ]; then
    echo "usage: bench/count/boot.sh BOARD USER_END BUILD PROGRAMS ROOT LOG MARKS [OFFSET_US]" >&2
    exit 2
fi
board=$1 split=$2 build=$3 programs=$4 root=$5 log=$6 marks=$7 offset=${8:-0}
plugin=$project/build-bench/count/instruction_count.so
[ -f "$plugin" ] || { echo "bench/count/boot.sh: no $plugin" >&2; exit 1; }
case $marks in /*) ;; *) marks=$PWD/$marks ;; esac
rm -f "$marks"

fixes=" ${COUNT_FIXES-icount rtc clock dtb norandmaps root} "
qemu_extra="-smp 1 -plugin $plugin,split=$split,out=$marks"
machine_extra= append_extra=
host_clock= same_root=
[[ $fixes == *" icount "* ]] && qemu_extra="$qemu_extra -icount shift=5,sleep=off"
[[ $fixes == *" rtc "* ]] && qemu_extra="$qemu_extra -rtc base=2026-07-01T10:00:00,clock=vm"
[[ $fixes == *" clock "* ]] && host_clock=0
[[ $fixes == *" dtb "* ]] && machine_extra=dtb-randomness=off
[[ $fixes == *" norandmaps "* ]] && append_extra=norandmaps
[[ $fixes == *" root "* ]] && same_root=1

BOARD_QEMU_EXTRA=$qemu_extra BOARD_MACHINE_EXTRA=$machine_extra BOARD_APPEND_EXTRA=$append_extra \
BOARD_HOST_CLOCK=$host_clock BOARD_SAME_ROOT=$same_root BOARD_EXTRA_ROOT=$root \
    "$project/board/boot.sh" --board "$board" --programs "$programs" --set COUNT_OFFSET_US="$offset" \
        "$build" "$project/bench/guest/count.sh" "$log"
