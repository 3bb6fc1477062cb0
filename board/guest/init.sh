#!/bin/busybox sh
# The emulated board's /init: a busybox userland, a simulated GPIO chip as
# /dev/gpiochip0, then the scenarios of one group (or the demo); powers off
# when they are done.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t tmpfs -o noatime tmpfs /tmp
cd /tmp

. /scenarios/lib.sh
if board_setup; then
    . /scenarios/group.sh
    # A group runs its scenarios; the demo has a story of its own.
    if type group_main > /dev/null 2>&1; then group_main; else run_group; fi
else
    echo "@@@ board-failed"
fi
sync
poweroff -f
