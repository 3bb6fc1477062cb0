#!/bin/sh
# Fails when the executable's link map shows an archive member that must
# not be linked, and names it with the reason.
# Usage: unlinked_objects.sh MAP PATTERN REASON
# PATTERN: an extended regular expression for the members, such as
# 'libc\.a\(malloc\.lo\)'.
map=$1 pattern=$2 reason=$3
[ -s "$map" ] || { echo "no link map at $map"; exit 1; }
found=$(grep -E "$pattern" "$map" | grep -v '^ *\.' | sort -u)
if [ -n "$found" ]; then
    echo "linked, though $reason:"
    echo "$found"
    exit 1
fi
echo "nothing of $pattern in $map"
