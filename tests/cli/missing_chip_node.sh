#!/usr/bin/env bash
# The whole executable on a machine without a GPIO chip: it must name the
# missing node, give no kernel hint and end with status 1.
# Usage: missing_chip_node.sh [runner...] executable
set -uo pipefail

if [ -e /dev/gpiochip0 ] || [ -L /dev/gpiochip0 ]; then
    echo "this machine has /dev/gpiochip0; the check needs a machine without one"
    exit 77
fi

expected="RequestLine returned error: lstat /dev/gpiochip0: no such file or directory"
stderr_file=$(mktemp)
trap 'rm -f "$stderr_file"' EXIT
actual=$("$@" ignored arguments 2>"$stderr_file")
status=$?

fail=0
if [ "$actual" != "$expected" ]; then
    printf 'standard output\n  expected: %s\n  actual:   %s\n' "$expected" "$actual"
    fail=1
fi
if [ "$status" -ne 1 ]; then
    echo "status: expected 1, got $status"
    fail=1
fi
if [ -s "$stderr_file" ]; then
    echo "standard error should be empty, got:"
    cat "$stderr_file"
    fail=1
fi
exit $fail
