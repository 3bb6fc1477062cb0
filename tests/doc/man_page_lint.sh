#!/usr/bin/env bash
# The manual page must pass both formatters' checks without a word, and its
# title line must carry the project's version.
# Usage: man_page_lint.sh PAGE VERSION
set -uo pipefail
page=$1
version=$2

fail=0
check() {  # runs the command; any output or a failed status fails the check
    local output status
    output=$("$@" 2>&1)
    status=$?
    if [ -n "$output" ] || [ "$status" -ne 0 ]; then
        printf '%s (status %d):\n%s\n' "$*" "$status" "$output"
        fail=1
    fi
}
check mandoc -T lint "$page"
check groff -man -ww -z "$page"

title=$(grep -m 1 '^\.TH ' "$page")
if [[ "$title" != *"\"linewatch $version\""* ]]; then
    printf 'title line should name "linewatch %s": %s\n' "$version" "$title"
    fail=1
fi
exit $fail
