#!/usr/bin/env python3
"""check.py LOG SCENARIO: judges one scenario of the emulated board.

The board's console log (see guest/lib.sh) carries, for each scenario, the
evidence the guest kept: the program's output and status, what the kernel
said about the line, the simulated button's log. This script decodes the
scenario's evidence, checks it, and on a failure prints what was expected,
what came, and all the evidence. Exit status 0 means the scenario passed.
"""
import binascii
import calendar
import re
import sys
from collections import namedtuple
from decimal import Decimal

from board_log import SECOND, parse_report_line, read_log, span_nanoseconds

HINT = ("Note that the WithPullUp option requires kernel V5.5 or later"
        " - check your kernel version.")
WALL_CLOCK = re.compile(r"(-?\d{4,})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)(?:\.(\d{0,8}[1-9]))?"
                        r"(Z|[+-]\d\d:\d\d)")


class Evidence:
    def __init__(self, kept):
        self.kept = kept
        self.failures = []
        self.notes = []

    def text(self, label):
        if label not in self.kept:
            self.failures.append(f"no evidence {label!r} came from the board")
            return ""
        return self.kept[label].decode("utf-8", "replace")

    def expect(self, what, expected, actual):
        if expected != actual:
            self.failures.append(f"{what}:\n  expected: {expected!r}\n  actual:   {actual!r}")

    def require(self, what, condition):
        if not condition:
            self.failures.append(what)


def wall_clock_instant(text):
    """(seconds since the epoch as a Decimal, suffix) of a wall-clock text."""
    match = WALL_CLOCK.fullmatch(text)
    if not match:
        return None, None
    year, month, day, hour, minute, second = (int(group) for group in match.groups()[:6])
    fraction, suffix = match.group(7) or "", match.group(8)
    local = calendar.timegm((year, month, day, hour, minute, second))
    offset = 0 if suffix == "Z" else (1 if suffix[0] == "+" else -1) * (
        int(suffix[1:3]) * 3600 + int(suffix[4:6]) * 60)
    return Decimal(local - offset) + Decimal("0." + fraction if fraction else "0"), suffix


def expect_refusal(evidence, report, hint=False):
    expected = f"RequestLine returned error: {report}\n" + (HINT + "\n" if hint else "")
    evidence.expect("standard output", expected, evidence.text("run.out"))
    evidence.expect("standard error", "", evidence.text("run.err"))
    evidence.expect("exit status", "1", evidence.text("run.status"))


TimedRun = namedtuple("TimedRun", "start pid lines end reference")


def parse_timed_run(evidence, label):
    """The stamped lines of timed-run: start ns, pid, [(ns, line)], end, and
    the reference timer's (seen ns, due ns) or None."""
    start, pid, lines, end, reference = None, None, [], None, None
    for row in evidence.text(label).splitlines():
        stamp, _, rest = row.partition(" ")
        kind, _, value = rest.partition(" ")
        if kind == "start":
            start, pid = int(stamp), value
        elif kind == "|":
            lines.append((int(stamp), value))
        elif kind == "reference":
            reference = (int(stamp), int(value))
        elif kind in ("exit", "killed", "cut"):
            end = (kind, value)
    return TimedRun(start, pid, lines, end, reference)


def parse_toggles(evidence):
    toggles = []
    for row in evidence.text("toggles").splitlines():
        edge, before, after = row.split()
        toggles.append((edge, int(before), int(after)))
    return toggles


def expect_line_freed(evidence, label="after"):
    evidence.expect("line 17 after the program ended", "free\n", evidence.text(label))


def expect_line_held_by(evidence, pid, edges="edge-rising edge-falling "):
    evidence.expect("line 17 while watched",
                    f"used input bias-pull-up {edges}consumer=linewatch-{pid}\n",
                    evidence.text("held"))


def expect_watch_span(evidence, run, seconds):
    """The watch lasts its span (a minute; less in test builds) from its
    announcement. Both bounds hold on a host of any speed:
    - the closing line comes at least the span after timed-run started the
      program (the announcement, and so the span, start later than that);
    - it comes no more than a second after a reference timer, due the span
      after the announcement was seen, was seen to expire: a host that
      stalls the board makes both late alike. A board under -icount (the
      Zero) keeps a few seconds (minute_slack): its clock takes up a host
      stall in one step when QEMU catches up with real time, which may fall
      between the two."""
    closing = run.lines[-1][0]
    evidence.require(f"\"exiting...\" came {(closing - run.start) / SECOND:.3f} s after the program"
                     f" started, less than {seconds} s", closing - run.start >= seconds * SECOND)
    if run.reference is None:
        evidence.failures.append("timed-run noted no reference timer")
        return
    seen, due = run.reference
    slack = int(evidence.kept.get("minute_slack", b"1"))
    evidence.require(f"\"exiting...\" came {(closing - run.lines[0][0]) / SECOND:.3f} s after \"Watching Pin"
                     f" 17...\", {(closing - seen) / SECOND:.3f} s after a reference timer due {seconds} s after"
                     f" it was seen to expire ({(seen - due) / SECOND:.3f} s late; {slack} s allowed)",
                     closing <= seen + slack * SECOND)


def expect_watch_with_edges(evidence, long_form, suffix, seconds=60, line_freed=True):
    """The watch of SECONDS with the button's edges, as timed-run saw it."""
    run = parse_timed_run(evidence, "run")
    pid, lines, end = run.pid, run.lines, run.end
    toggles = parse_toggles(evidence)
    utc_start, utc_end = int(evidence.text("utc_start") or 0), int(evidence.text("utc_end") or 0)
    texts = [line for _, line in lines]
    evidence.expect("how the program ended", ("exit", "0"), end)
    evidence.expect("standard error", "", evidence.text("err"))
    evidence.require("the button made no edges", len(toggles) > 0)
    if not texts:
        evidence.failures.append("the program printed nothing")
        return
    evidence.expect("first line", "Watching Pin 17...", texts[0])
    evidence.expect("last line", "exiting...", texts[-1])
    reports = texts[1:-1]
    evidence.expect("number of edge reports", len(toggles), len(reports))

    for number, (report, toggle) in enumerate(zip(reports, toggles), start=1):
        fields = parse_report_line(report)
        if not fields or (fields.sequence is not None) != long_form:
            form = "long" if long_form else "short"
            evidence.failures.append(f"report {number} is not in the {form} form: {report!r}")
            continue
        if long_form:
            evidence.expect(f"report {number}: sequence numbers", (str(number), str(number)),
                            (fields.sequence, fields.line_sequence))
        edge, wall, span = fields.edge, fields.wall, fields.span
        evidence.expect(f"report {number}: edge", toggle[0], edge)

        instant, zone = wall_clock_instant(wall)
        evidence.expect(f"report {number}: zone suffix of {wall!r}", suffix, zone)
        evidence.require(f"report {number}: {wall!r} is not within the run ({utc_start} to {utc_end})",
                         instant is not None and utc_start <= instant <= utc_end + 1)

        # The kernel stamps the edge once the simulator's pull changes, in an
        # interrupt that may run a while after the write returned on a busy
        # host; but before the next write starts, which the next edge's
        # stamp comes after (the last edge: before the closing line).
        timestamp = span_nanoseconds(span)
        edge_before = toggle[1]
        edge_after = toggles[number][1] if number < len(toggles) else lines[-1][0]
        evidence.require(f"report {number}: span {span!r} ({timestamp} ns) is not the kernel's timestamp"
                         f" of the edge, made between {edge_before} and {edge_after} ns",
                         timestamp is not None and edge_before <= timestamp <= edge_after)

    expect_watch_span(evidence, run, seconds)
    # This kernel's line info shows no edge flags for a version-1 event
    # request; the reports above show the edges were detected.
    expect_line_held_by(evidence, pid, edges="edge-rising edge-falling " if long_form else "")
    if line_freed:
        expect_line_freed(evidence)


def expect_one_edge_in_zone(evidence, suffix, year=None):
    """One falling edge reported while the clock was set to a moment the
    zone file's footer rule decides: the wall-clock text names that moment
    with the rule's offset. The program is ended by SIGTERM afterwards."""
    lines = evidence.text("out").splitlines()
    evidence.expect("standard error", "", evidence.text("err"))
    if len(lines) < 2:
        evidence.failures.append(f"no edge report came: {lines!r}")
        return
    evidence.expect("first line", "Watching Pin 17...", lines[0])
    evidence.expect("lines before the end", 2, len(lines))
    fields = parse_report_line(lines[1])
    if not fields or fields.sequence is None:
        evidence.failures.append(f"the report is not in the long form: {lines[1]!r}")
        return
    wall = fields.wall
    evidence.expect("sequence numbers and edge", ("1", "1", "falling"),
                    (fields.sequence, fields.line_sequence, fields.edge))
    utc_start, utc_end = int(evidence.text("utc_start") or 0), int(evidence.text("utc_end") or 0)
    instant, zone = wall_clock_instant(wall)
    evidence.expect(f"zone suffix of {wall!r}", suffix, zone)
    evidence.require(f"{wall!r} is not within the run ({utc_start} to {utc_end})",
                     instant is not None and utc_start <= instant <= utc_end + 1)
    if year is not None:
        evidence.require(f"{wall!r} is not in the year {year}", wall.startswith(f"{year}-"))


def expect_one_edge_this_year(evidence, suffix):
    """As above, in the year the board's clock showed at boot, which must be
    a recent one: before 1996 the slim file's own table would decide."""
    year = evidence.text("this_year")
    evidence.require(f"the board's clock showed the year {year!r} at boot, not a recent one",
                     year.isdigit() and int(year) >= 2025)
    expect_one_edge_in_zone(evidence, suffix, year)


def expect_death(evidence, signal):
    evidence.expect("exit status (128 + signal)", str(128 + signal), evidence.text("status"))
    evidence.expect("standard output", "Watching Pin 17...\n", evidence.text("out"))
    evidence.expect("standard error", "", evidence.text("err"))
    expect_line_freed(evidence)


def check_line_busy(evidence):
    expect_refusal(evidence, "device or resource busy")
    evidence.expect("line 17 while the other consumer holds it", "used input consumer=other-consumer\n",
                    evidence.text("held"))
    expect_line_freed(evidence)


def check_inherited_ignores(evidence):
    evidence.expect("alive after SIGINT, which its parent ignored", "yes",
                    evidence.text("alive_after_sigint"))
    expect_death(evidence, 15)


def check_clock_moved_during_quiet_minute(evidence):
    run = parse_timed_run(evidence, "run")
    evidence.expect("how the program ended", ("exit", "0"), run.end)
    evidence.expect("the lines", ["Watching Pin 17...", "exiting..."], [line for _, line in run.lines])
    evidence.expect("standard error", "", evidence.text("err"))
    if len(run.lines) == 2:
        expect_watch_span(evidence, run, 60)
    expect_line_held_by(evidence, run.pid)
    expect_line_freed(evidence)


# Clock ticks (1/100 s) the program may use while it sleeps out its watch
# after the chip was removed: a program that spun on the lost line would
# use nearly all of them.
TICKS_AFTER_REMOVAL = 5


def check_sleep_refused(evidence):
    evidence.expect("standard output", "Watching Pin 17...\n", evidence.text("run.out"))
    evidence.expect("standard error", "linewatch: internal failure: the watch's sleep: operation not permitted\n",
                    evidence.text("run.err"))
    evidence.expect("exit status", "2", evidence.text("run.status"))
    expect_line_freed(evidence)


def check_chip_removed_mid_watch(evidence):
    """The watch around the chip's removal ends as any other (the chip is
    gone, so line 17 is not asked about afterwards); the program slept
    after the removal; the removal completed; and a new chip serves a new
    watch where the kernel names it gpiochip0 again."""
    expect_watch_with_edges(evidence, long_form=True, suffix="Z", seconds=20, line_freed=False)
    run = parse_timed_run(evidence, "run")
    removal = parse_timed_run(evidence, "removal_run")
    evidence.notes.append(f"removal: {evidence.text('removal')}")
    evidence.expect("how the removal ended", ("exit", "0"), removal.end)
    evidence.expect("what the removal printed", ["removed"], [line for _, line in removal.lines])
    if len(run.lines) >= 2 and removal.start is not None:
        announced, closing = run.lines[0][0], run.lines[-1][0]
        evidence.require("the removal began only after the watch had ended", removal.start < closing)
        completed = (f"completed {(removal.lines[0][0] - announced) / SECOND:.3f} s after it"
                     if removal.lines else "never completed")
        evidence.notes.append(f"the removal began {(removal.start - announced) / SECOND:.3f} s after"
                              f" \"Watching Pin 17...\" and {completed}; \"exiting...\" came"
                              f" {(closing - announced) / SECOND:.3f} s after it")

    # (uptime in hundredths of a second, CPU ticks), read while the watch
    # surely lasted: up to 20 s after timed-run started the program.
    samples = [tuple(int(field) for field in line.split()) for line in evidence.text("cpu").splitlines()]
    if not samples:
        evidence.failures.append("the removal began when the watch might have ended: no CPU time was read")
    else:
        (began, first), (ended, last) = samples[0], samples[-1]
        used, window = last - first, (ended - began) / 100
        evidence.notes.append(f"CPU time after the removal: {used} ticks in {window:.2f} s")
        evidence.require(f"the program used {used} clock ticks of CPU time in the {window:.2f} s after the removal"
                         f" began, more than {TICKS_AFTER_REMOVAL}", used <= TICKS_AFTER_REMOVAL)
        if run.start is not None:
            evidence.require(f"a CPU time was read at {ended / 100:.2f} s of uptime, when the watch might have"
                             f" ended", (ended + 1) * SECOND // 100 <= run.start + 20 * SECOND)

    chip = evidence.text("new_chip")
    evidence.require("no chip could be made after the removal", chip.startswith("gpiochip"))
    if chip != "gpiochip0":
        evidence.notes.append(f"the chip made after the removal is {chip!r}: no new watch on gpiochip0")
        return
    expect_report_then_death(evidence, "new.", 2)
    evidence.require(f"line 17 of the new chip while watched: {evidence.text('new_held')!r}",
                     evidence.text("new_held").startswith(
                         "used input bias-pull-up edge-rising edge-falling consumer=linewatch-"))
    expect_line_freed(evidence, "new_after")


def expect_report_then_death(evidence, prefix, signal):
    """The announcement, one report of a falling edge, then death by the
    signal; the evidence is kept under PREFIX."""
    evidence.expect(f"{prefix}status: exit status (128 + signal)", str(128 + signal), evidence.text(prefix + "status"))
    evidence.expect(f"{prefix}err: standard error", "", evidence.text(prefix + "err"))
    lines = evidence.text(prefix + "out").splitlines()
    evidence.expect(f"{prefix}out: number of lines", 2, len(lines))
    if len(lines) != 2:
        return
    evidence.expect(f"{prefix}out: first line", "Watching Pin 17...", lines[0])
    fields = parse_report_line(lines[1])
    evidence.expect(f"{prefix}out: sequence numbers and edge of {lines[1]!r}", ("1", "1", "falling"),
                    fields and (fields.sequence, fields.line_sequence, fields.edge))


# The fewest cycles any board's race may ask for: fewer would hardly race.
# The emulated ARMv6 Zero, where a cycle takes 6 to 13 s, asks for this.
RACE_CYCLES_FLOOR = 10


def check_release_while_edges_stream(evidence):
    """The race ran for its set time; it must have run at least its minimum
    of cycles, none of them failed, and edges reached the program."""
    summary = dict(field.split("=") for field in evidence.text("summary").split())
    bounds = dict(field.split("=") for field in evidence.text("bounds").split())
    evidence.notes.append(evidence.text("summary"))
    evidence.expect("failed cycles", "0", summary.get("failed"))
    least = bounds.get("min_cycles", "")
    evidence.require(f"at least {RACE_CYCLES_FLOOR} cycles asked for, not {least!r}",
                     least.isdigit() and int(least) >= RACE_CYCLES_FLOOR)
    cycles = summary.get("cycles", "")
    evidence.require(f"only {cycles} cycles ran in {summary.get('seconds')} s, fewer than the {least} asked for",
                     cycles.isdigit() and least.isdigit() and int(cycles) >= int(least))
    evidence.require("no edge was reported: the stream did not reach the program",
                     int(summary.get("reports", 0)) > 0)


def expect_silent_watch(evidence):
    evidence.expect("exit status", "0", evidence.text("status"))
    evidence.expect("standard error", "", evidence.text("err"))
    expect_line_freed(evidence)


def check_slow_reader_on_nonblocking_pipe(evidence):
    out = evidence.text("out")
    lines = out.splitlines()
    toggles = parse_toggles(evidence)
    evidence.expect("exit status", "0", evidence.text("status"))
    evidence.expect("standard error", "", evidence.text("err"))
    evidence.require(f"the program wrote {len(out.encode())} bytes, no more than the pipe holds",
                     len(out.encode()) > 4096)
    expected = [("Watching Pin 17...",)] + [
        (str(n), str(n), edge) for n, (edge, _, _) in enumerate(toggles, start=1)] + [("exiting...",)]
    actual = []
    for line in lines:
        fields = parse_report_line(line)
        long_form = fields and fields.sequence is not None
        actual.append((fields.sequence, fields.line_sequence, fields.edge) if long_form else (line,))
    evidence.expect("the lines (sequence numbers and edges of the reports)", expected, actual)
    expect_line_freed(evidence)


CHECKS = {
    "node_missing": lambda e: expect_refusal(e, "lstat /dev/gpiochip0: no such file or directory"),
    "node_symbolic_link": lambda e: expect_refusal(e, "not a character device"),
    "node_regular_file": lambda e: expect_refusal(e, "not a character device"),
    "node_wrong_device_number": lambda e: expect_refusal(e, "not a character device"),
    "sysfs_text_named_pipe": lambda e: (e.require("a named pipe was bound over the sysfs file", "mount_failed" not in e.kept),
                                        expect_refusal(e, "not a character device")),
    "permission_denied": lambda e: expect_refusal(e, "open /dev/gpiochip0: permission denied"),
    "chip_with_17_lines": lambda e: expect_refusal(e, "invalid offset"),
    "request_invalid_argument": lambda e: (expect_refusal(e, "invalid argument", hint=True),
                                           expect_line_freed(e)),
    "chip_info_invalid_argument": lambda e: expect_refusal(e, "invalid argument", hint=True),
    "interrupt_during_watch": lambda e: expect_death(e, 2),
    "reader_gone_with_sigpipe_ignored": lambda e: expect_death(e, 13),
    "full_minute_with_edges": lambda e: expect_watch_with_edges(e, long_form=True, suffix="+02:00"),
    "probe_refused_watches_v1": lambda e: expect_watch_with_edges(e, long_form=False, suffix="Z"),
    "release_while_edges_stream": check_release_while_edges_stream,
    "stdout_closed": expect_silent_watch,
    "stdout_dev_full": expect_silent_watch,
    "slow_reader_on_nonblocking_pipe": check_slow_reader_on_nonblocking_pipe,
    "line_busy": check_line_busy,
    "inherited_ignores": check_inherited_ignores,
    "clock_moved_during_quiet_minute": check_clock_moved_during_quiet_minute,
    "berlin_summer_2040": lambda e: expect_one_edge_in_zone(e, "+02:00", 2040),
    "slim_berlin_winter_this_year": lambda e: expect_one_edge_this_year(e, "+01:00"),
    "slim_berlin_summer_this_year": lambda e: expect_one_edge_this_year(e, "+02:00"),
    "zone_named_pipe": lambda e: expect_watch_with_edges(e, long_form=True, suffix="Z", seconds=20),
    "chip_removed_mid_watch": check_chip_removed_mid_watch,
    "sleep_refused": check_sleep_refused,
}


def main():
    log, scenario = sys.argv[1], sys.argv[2]
    try:
        scenarios, stops = read_log(log)
        kept = scenarios.get(scenario)
    except (OSError, binascii.Error) as error:
        print(f"cannot read the board's log {log}: {error}")
        return 1
    if kept is None:
        print(f"the board never started scenario {scenario!r}; see {log}")
        return 1
    evidence = Evidence(kept)
    if "@done" not in kept:
        evidence.failures.append("the scenario did not finish on the board"
                                 + "".join(f"\n  {stop[4:]}" for stop in stops if stop.startswith("@@@ stopped")))
    if "hung" in kept:
        evidence.failures.append(f"a program hung: {evidence.text('hung')}")
    check = CHECKS.get(scenario)
    if check is None:
        evidence.failures.append(f"no check is written for scenario {scenario!r}")
    else:
        check(evidence)
    for note in evidence.notes:
        print(note)
    if not evidence.failures:
        print(f"{scenario}: passed")
        return 0
    print(f"{scenario}: FAILED")
    for failure in evidence.failures:
        print("- " + failure)
    print("Evidence from the board:")
    for label, content in kept.items():
        if not label.startswith("@"):
            print(f"--- {label}\n{content.decode('utf-8', 'replace')}")
    return 1


if __name__ == "__main__":
    sys.exit(main())
