#!/usr/bin/env bash
# The manual page's examples, run as the page shows them, in bash with
# `set -o pipefail` as the page tells, against a stand-in for linewatch on
# PATH: a watch with numbered edges (Linux 5.10 and later), one with
# unnumbered edges (older kernels), and a refusal. Each example must print
# what its text promises from the edges, must pass a refusal on with
# linewatch's status, and must be live: the stand-in writes a line and
# waits, as linewatch waits for the next edge, until what the example
# prints for that line has come out of the pipeline. Each runs with mawk,
# the awk of Debian, Ubuntu and Raspberry Pi OS, and again with gawk in
# its place, as the page tells. The README's pipeline examples, where it
# is given, must each be one of the page's, character for character.
# Usage: man_page_examples.sh PAGE [README]
set -uo pipefail
page=$1
readme=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# How long a line's output may take, while the stand-in waits, before the
# example counts as holding it back: a pipeline that buffers holds it until
# the end, however long that is.
live_seconds=10

for tool in mawk gawk; do
    command -v "$tool" > /dev/null || { echo "$tool is missing (scripts/install-packages.sh --for build installs it)"; exit 1; }
done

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

# The stand-in writes its lines one at a time, each when it reads a word on
# the file descriptor the test gives it (LINEWATCH_STAND_IN_GO), as an edge
# would come; at the end of that file it ends, with the refusal's status 1
# or the watch's 0.
mkdir "$work/bin"
cat > "$work/bin/linewatch" <<'STAND_IN'
#!/bin/sh
exec 3< "$LINEWATCH_STAND_IN_GO"
case $LINEWATCH_STAND_IN in
    numbered) lines='event: #1(1) 17 falling 2026-12-15T18:04:11.5+01:00 (2m31.734012511s)
Watching Pin 17...
event: #2(2) 17 rising  2026-12-15T18:04:11.6+01:00 (2m31.73679132s)
event: #4(4) 17 falling 2026-12-15T19:01:41+01:00 (1h0m2.5s)
exiting...' status=0 ;;
    unnumbered) lines='Watching Pin 17...
event: 17 falling 2026-12-15T18:04:11.5+01:00 (1m1.5s)
event: 17 rising  2026-12-15T18:04:11.6+01:00 (1m1.504s)
exiting...' status=0 ;;
    refusal) lines='RequestLine returned error: lstat /dev/gpiochip0: no such file or directory' status=1 ;;
esac
printf '%s\n' "$lines" | while IFS= read -r line; do
    read -r _ <&3 || exit 0
    printf '%s\n' "$line"
done
read -r _ <&3
exit $status
STAND_IN
chmod +x "$work/bin/linewatch"
refusal="RequestLine returned error: lstat /dev/gpiochip0: no such file or directory"
declare -A input_lines=([numbered]=5 [unnumbered]=4 [refusal]=1)

# What each example prints for each stand-in, in the order of the page:
# each line after the number of the stand-in's line by which it must have
# come out ("end": once the stand-in has ended), then the status.
declare -A expected=(
    [1 numbered]="1|event: #1(1) 17 falling 2026-12-15T18:04:11.5+01:00 (2m31.734012511s)
2|Watching Pin 17...
4|event: #4(4) 17 falling 2026-12-15T19:01:41+01:00 (1h0m2.5s)
5|exiting...
status 0"
    [1 unnumbered]="1|Watching Pin 17...
2|event: 17 falling 2026-12-15T18:04:11.5+01:00 (1m1.5s)
4|exiting...
status 0"
    [1 refusal]="1|$refusal
end|linewatch ended with status 1
status 0"
    [2 numbered]="2|Watching Pin 17...
5|exiting...
end|2 presses
status 0"
    [2 unnumbered]="1|Watching Pin 17...
4|exiting...
end|1 presses
status 0"
    [2 refusal]="1|$refusal
end|0 presses
status 1"
    [3 numbered]="2|Watching Pin 17...
3|rising after 2.779 ms
4|falling after 3450763.209 ms
5|exiting...
status 0"
    [3 unnumbered]="1|Watching Pin 17...
3|rising after 4.000 ms
4|exiting...
status 0"
    [3 refusal]="1|$refusal
status 1"
    [4 numbered]="2|Watching Pin 17...
4|dropped 1
5|exiting...
status 0"
    [4 unnumbered]="1|Watching Pin 17...
4|exiting...
status 0"
    [4 refusal]="1|$refusal
status 1"
)

# run_example SCRIPT STAND_IN: runs SCRIPT against the stand-in, a line at
# a time, and prints what came out as the table above writes it. Returns 1
# when a line's output did not come while the stand-in waited.
run_example() {
    local script=$1 stand_in=$2 line k tag text status=0
    rm -f "$work/go" "$work/out"
    mkfifo "$work/go" "$work/out"
    (cd "$work" && LINEWATCH_STAND_IN=$stand_in LINEWATCH_STAND_IN_GO="$work/go" PATH="$work/bin:$PATH" \
         bash -c "set -o pipefail; $script" < /dev/null > "$work/out" 2>&1
     echo $? > "$work/status") &
    local pipeline=$!
    # The output first: the pipeline's redirection waits for its reader.
    # The stand-in's words go through a descriptor open both ways, which
    # opens at once.
    exec 4< "$work/out" 3<> "$work/go"
    local -a wanted=()
    mapfile -t wanted <<< "${expected[$n $stand_in]}"
    local next=0 live=0
    for ((k = 1; k <= ${input_lines[$stand_in]}; k++)); do
        echo go >&3
        # The lines this one must bring out, read before the next is written.
        while [ $next -lt ${#wanted[@]} ] && [ "${wanted[$next]%%|*}" = "$k" ]; do
            if ! IFS= read -r -t "$live_seconds" text <&4; then
                echo "live: after line $k the stand-in waited ${live_seconds} s for \"${wanted[$next]#*|}\", which did not come"
                live=1
                break 2
            fi
            echo "$k|$text"
            next=$((next + 1))
        done
    done
    exec 3>&-
    # The rest, and what a pipeline that held lines back gives at the end.
    while IFS= read -r -t "$live_seconds" text <&4; do
        echo "end|$text"
    done
    exec 4<&-
    wait "$pipeline"
    echo "status $(cat "$work/status")"
    return $live
}

fail=0
count=$(find "$work" -maxdepth 1 -name 'example*.sh' | wc -l)
[ "$count" -gt 0 ] || { echo "no examples found in $page"; exit 1; }

if [ -n "$readme" ]; then
    mkdir "$work/readme"
    awk -v dir="$work/readme" '
        /^#/ { section = ($0 == "### In a pipeline"); next }
        section && /^```sh$/ { n++; file = sprintf("%s/%d.sh", dir, n); next }
        /^```$/ { if (file != "") close(file); file = ""; next }
        file != "" { print > file }' "$readme"
    found=0
    for example in "$work"/readme/*.sh; do
        [ -e "$example" ] || continue
        found=$((found + 1))
        if ! for page_example in "$work"/example*.sh; do cmp -s "$example" "$page_example" && break; done; then
            printf 'the README shows a pipeline that the manual page does not, so it is not run here:\n%s\n' "$(cat "$example")"
            fail=1
        fi
    done
    [ "$found" -gt 0 ] || { echo "no pipeline examples found in $readme under \"### In a pipeline\""; fail=1; }
fi
mkdir "$work/mawk" "$work/gawk"
ln -s "$(command -v mawk)" "$work/mawk/awk"
ln -s "$(command -v gawk)" "$work/gawk/awk"
for ((n = 1; n <= count; n++)); do
    for tool in mawk gawk; do
        # As written, a bare awk being mawk; with gawk, in mawk's place.
        script=$(cat "$work/example$n.sh")
        [ "$tool" = gawk ] && script=$(sed -e 's/mawk -W interactive/gawk/g' -e 's/\bawk\b/gawk/g' <<< "$script")
        for stand_in in numbered unnumbered refusal; do
            if [ -z "${expected[$n $stand_in]+set}" ]; then
                echo "example $n: nothing is expected of it here; add it to this test:"
                cat "$work/example$n.sh"
                fail=1
                continue 3
            fi
            actual=$(PATH="$work/$tool:$PATH" run_example "$script" "$stand_in")
            live=$?
            # A line that came late still counts as come, by the line that
            # was written last before it.
            if [ $live -ne 0 ] || [ "$actual" != "${expected[$n $stand_in]}" ]; then
                printf 'example %d with %s, linewatch being the %s stand-in:\n%s\n-- expected (by which line of linewatch):\n%s\n-- actual:\n%s\n' \
                    "$n" "$tool" "$stand_in" "$script" "${expected[$n $stand_in]}" "$actual"
                fail=1
                # One example that holds its lines back holds them for each
                # stand-in: the others would only wait as long again.
                [ $live -eq 0 ] || continue 2
            fi
        done
    done
done
exit $fail
