#!/bin/sh
# The 32-bit executable makes no call to the kernel's helper page
# (0xffff0f60-0xffff0fff on 32-bit ARM): a kernel built without
# CONFIG_KUSER_HELPERS maps none, and the call faults. libgcc's atomics
# and barriers for ARMv5 (linux-atomic*.o: __sync_synchronize and the
# __sync_* functions) are the only code that calls it unconditionally; the
# C library chooses its own at run time. Reads the link map of the
# executable.
# Usage: kernel_helpers.sh MAP
map=$1
[ -s "$map" ] || { echo "no link map at $map"; exit 1; }
if grep -E 'libgcc\.a\(linux-atomic[^)]*\.o\)' "$map" | grep -v '^ *\.' > /tmp/kernel_helpers.$$; then
    echo "linked from libgcc, which calls the kernel's helper page:"
    sort -u /tmp/kernel_helpers.$$
    rm -f /tmp/kernel_helpers.$$
    exit 1
fi
rm -f /tmp/kernel_helpers.$$
echo "no object of libgcc's linux-atomic in $map"
