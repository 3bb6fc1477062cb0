#!/bin/busybox sh
# The emulated board's /init: a busybox userland, a simulated GPIO chip as
# /dev/gpiochip0, then the scenarios of one group (or the demo); powers off
# when they are done.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t tmpfs tmpfs /tmp
cd /tmp

. /scenarios/lib.sh
if board_setup; then
    . /scenarios/group.sh
    run_group
else
    echo "@@@ board-failed"
fi
sync
poweroff -f
