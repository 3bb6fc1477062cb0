#!/usr/bin/env bash
# The manual page's examples, run as the page shows them, in bash with
# `set -o pipefail` as the page tells, against a stand-in for linewatch on
# PATH: a watch with numbered edges (Linux 5.10 and later), one with
# unnumbered edges (older kernels), and a refusal. Each example must print
# what its text promises from the edges, and must pass a refusal on with
# linewatch's status.
# Usage: man_page_examples.sh PAGE
set -uo pipefail
page=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The examples as the reader sees them: each .EX block of EXAMPLES, with
# the page's escapes undone. An escape not known here fails the test
# rather than reaching bash half undone.
awk -v dir="$work" '
    /^\.SH / { examples = ($2 == "EXAMPLES"); next }
    examples && /^\.EX$/ { n++; file = sprintf("%s/example%d.sh", dir, n); next }
    /^\.EE$/ { if (file != "") close(file); file = ""; next }
    file != "" { print > file }' "$page"
unknown=$(cat "$work"/example*.sh 2>/dev/null | sed -e 's/\\-//g' -e 's/\\(aq//g' -e 's/\\e//g' | grep -n '\\')
if [ -n "$unknown" ]; then
    echo "escapes this test does not undo in the examples:"
    echo "$unknown"
    exit 1
fi
sed -i -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\e/\\/g' "$work"/example*.sh

mkdir "$work/bin"
cat > "$work/bin/linewatch" <<'STAND_IN'
#!/bin/sh
case $LINEWATCH_STAND_IN in
    numbered) cat <<'LINES' ;;
event: #1(1) 17 falling 2026-12-15T18:04:11.5+01:00 (2m31.734012511s)
Watching Pin 17...
event: #2(2) 17 rising  2026-12-15T18:04:11.6+01:00 (2m31.73679132s)
event: #4(4) 17 falling 2026-12-15T19:01:41+01:00 (1h0m2.5s)
exiting...
LINES
    unnumbered) cat <<'LINES' ;;
Watching Pin 17...
event: 17 falling 2026-12-15T18:04:11.5+01:00 (1m1.5s)
event: 17 rising  2026-12-15T18:04:11.6+01:00 (1m1.504s)
exiting...
LINES
    refusal)
        echo "RequestLine returned error: lstat /dev/gpiochip0: no such file or directory"
        exit 1 ;;
esac
STAND_IN
chmod +x "$work/bin/linewatch"
refusal="RequestLine returned error: lstat /dev/gpiochip0: no such file or directory"

# What each example prints, and its status, for each stand-in, in the
# order of the page.
declare -A expected=(
    [1 numbered]='event: #1(1) 17 falling 2026-12-15T18:04:11.5+01:00 (2m31.734012511s)
Watching Pin 17...
event: #4(4) 17 falling 2026-12-15T19:01:41+01:00 (1h0m2.5s)
exiting...
status 0'
    [1 unnumbered]='Watching Pin 17...
event: 17 falling 2026-12-15T18:04:11.5+01:00 (1m1.5s)
exiting...
status 0'
    [1 refusal]="$refusal
linewatch ended with status 1
status 0"
    [2 numbered]='Watching Pin 17...
exiting...
2 presses
status 0'
    [2 unnumbered]='Watching Pin 17...
exiting...
1 presses
status 0'
    [2 refusal]="$refusal
0 presses
status 1"
    [3 numbered]='Watching Pin 17...
rising after 2.779 ms
falling after 3450763.209 ms
exiting...
status 0'
    [3 unnumbered]='Watching Pin 17...
rising after 4.000 ms
exiting...
status 0'
    [3 refusal]="$refusal
status 1"
    [4 numbered]='Watching Pin 17...
dropped 1
exiting...
status 0'
    [4 unnumbered]='Watching Pin 17...
exiting...
status 0'
    [4 refusal]="$refusal
status 1"
)

fail=0
count=$(find "$work" -maxdepth 1 -name 'example*.sh' | wc -l)
[ "$count" -gt 0 ] || { echo "no examples found in $page"; exit 1; }
for ((n = 1; n <= count; n++)); do
    for stand_in in numbered unnumbered refusal; do
        if [ -z "${expected[$n $stand_in]+set}" ]; then
            echo "example $n: nothing is expected of it here; add it to this test:"
            cat "$work/example$n.sh"
            fail=1
            continue 2
        fi
        actual=$(cd "$work" && LINEWATCH_STAND_IN=$stand_in PATH="$work/bin:$PATH" \
                 bash -c "set -o pipefail; $(cat "$work/example$n.sh")" </dev/null 2>&1)
        actual+=$'\n'"status $?"
        if [ "$actual" != "${expected[$n $stand_in]}" ]; then
            printf 'example %d, linewatch being the %s stand-in:\n%s\n-- expected:\n%s\n-- actual:\n%s\n' \
                "$n" "$stand_in" "$(cat "$work/example$n.sh")" "${expected[$n $stand_in]}" "$actual"
            fail=1
        fi
    done
done
exit $fail
