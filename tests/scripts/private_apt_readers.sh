#!/usr/bin/env bash
# The private apt's look-ups read their answers to the end. apt writes a
# line at a time and works between lines; a reader that stops at the line
# it wants leaves apt writing into a closed pipe, and under pipefail the
# look-up fails with status 141 whenever apt was still writing. Here the
# stand-in writes far more than a pipe holds after the wanted line, so a
# reader that stops early fails every time, not only on a fast host.
# Usage: private_apt_readers.sh SCRIPTS_DIR
set -euo pipefail
. "$1/private_apt.sh"

# Beyond a pipe's 64 KiB: the writer must still be writing when the line
# it wants has been read.
filler() {
    local i
    for ((i = 0; i < 4000; i++)); do
        echo "     500 http://deb.example/debian bookworm/main armel Packages (filler line $i)"
    done
}

# Stand-ins for the two apt commands the look-ups read.
suite_apt() {  # the private apt's apt-cache policy PACKAGE
    echo "$5:"
    echo "  Installed: (none)"
    echo "  Candidate: 1.2.3-1"
    filler
    echo "  Candidate: 9.9.9-9"
}
apt-get() {  # apt-get indextargets --format ...
    echo "bullseye http://old.example/debian/"
    echo "bookworm http://deb.example/debian/"
    filler
    echo "bookworm http://wrong.example/debian/"
}

failed=0
check() {  # check WHAT EXPECTED COMMAND...
    local what=$1 expected=$2 output status=0
    shift 2
    output=$("$@") || status=$?
    if [ "$status" -ne 0 ] || [ "$output" != "$expected" ]; then
        echo "FAIL: $what: status $status, printed '$output', expected '$expected'"
        failed=1
    else
        echo "ok: $what: $output"
    fi
}
check "candidate" 1.2.3-1 candidate bookworm armel musl-dev
check "archive_uri" http://deb.example/debian/ archive_uri bookworm
check "archive_uri of an unknown suite" "" archive_uri trixie
exit "$failed"
