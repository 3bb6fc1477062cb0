#!/usr/bin/env bash
# bench/count/boot.sh BOARD BUILD ROOT LOG MARKS [OFFSET_US]: one counting
# boot of the board BOARD (arm: armmp-6.1, arm64: arm64-6.1) with BUILD's
# programs, the files of ROOT added (bench/run.sh puts the peers and
# /bench/config.sh there) and the group bench/guest/count.sh; the console
# goes to LOG, the plugin's marks to MARKS. OFFSET_US (default 0) is the
# board's sleep before its first window (see count.sh). Needs
# build-bench/count/instruction_count.so (bench/run.sh builds it).
#
# The boot is made to repeat exactly, instruction for instruction:
#   icount      -icount shift=5,sleep=off: the guest's clocks follow the
#               instructions it has run (2^5 ns each) instead of the host's
#               time, and an idle CPU jumps to its next timer at once;
#               -smp 1
#   rtc         -rtc base=2026-07-01T10:00:00,clock=vm: the wall clock
#               starts at the same second and runs on the guest's clock
#   clock       the board's scripts do not set the wall clock from this
#               machine's (boot.sh's BOARD_HOST_CLOCK=0)
#   dtb         -M virt,dtb-randomness=off: no random rng-seed and
#               kaslr-seed in the device tree
#   norandmaps  the kernel argument: no randomised user addresses
#   root        the root's archive is the same bytes at every boot
#               (boot.sh's BOARD_SAME_ROOT=1): the dates and inode numbers
#               of its files change the instructions the kernel spends
#               unpacking it by a few, and from there on every interrupt
#               falls elsewhere
# COUNT_FIXES names those taken (default: all); fewer are for finding what
# makes counts vary. BOARD_TIMEOUT bounds the boot as for tests/board/boot.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
project=$(cd "$here/../.." && pwd)
if [ $# -ne 5 ] && [ $# -ne 6 ]; then
    echo "usage: bench/count/boot.sh BOARD BUILD ROOT LOG MARKS [OFFSET_US]" >&2
    exit 2
fi
board=$1 build=$2 root=$3 log=$4 marks=$5 offset=${6:-0}
case $board in
    # User space ends at 0xbf000000 on the 32-bit kernel, where its modules
    # (the simulated chip's among them) begin, below the kernel's own code.
    arm) kernel=armmp-6.1 split=0xbf000000 ;;
    arm64) kernel=arm64-6.1 split=0xffff000000000000 ;;
    *) echo "bench/count/boot.sh: unknown board $board (arm, arm64)" >&2; exit 2 ;;
esac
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
    "$project/tests/board/boot.sh" --kernel "$kernel" --set COUNT_OFFSET_US="$offset" \
        "$build" "$project/bench/guest/count.sh" "$log"
