"""What the judges of the board's scenarios share: the evidence of one
scenario, and the expectations more than one group has of it.

Evidence of a program's run RUN comes under the labels RUN.out (standard
output; under timed-run its stamped lines), RUN.err and RUN.status; the
program's main run is "run". Other labels are the scenario's own: "held" and
"after" (line 17 while watched and afterwards), "toggles" (the button's
log), "utc_start"/"utc_end" (the clock around the run).
"""
import calendar
from collections import namedtuple
from decimal import Decimal

from console_log import SECOND, parse_report_line, span_nanoseconds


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


def expect_run(evidence, status, out=None, err="", run="run"):
    """The run RUN ended with exit status STATUS (a number) and wrote ERR on
    standard error and, unless OUT is None, OUT on standard output."""
    evidence.expect(f"exit status ({run}.status)", str(status), evidence.text(f"{run}.status"))
    if out is not None:
        evidence.expect(f"standard output ({run}.out)", out, evidence.text(f"{run}.out"))
    evidence.expect(f"standard error ({run}.err)", err, evidence.text(f"{run}.err"))


# The hint that follows a refusal with a bare EINVAL.
HINT = ("Note that the WithPullUp option requires kernel V5.5 or later"
        " - check your kernel version.")


def expect_refusal(evidence, report, hint=False):
    """The main run was refused with REPORT (and the hint, where HINT):
    the report on standard output, nothing on standard error, status 1."""
    expect_run(evidence, 1, out=f"RequestLine returned error: {report}\n" + (HINT + "\n" if hint else ""))


def wall_clock_instant(text):
    """(seconds since the epoch as a Decimal, suffix) of a wall-clock text
    that the report line's pattern took (console_log.REPORT_LINE)."""
    date, _, rest = text.partition("T")
    year, month, day = date.rsplit("-", 2)
    clock, suffix = (rest[:-1], "Z") if rest.endswith("Z") else (rest[:-6], rest[-6:])
    whole, _, fraction = clock.partition(".")
    hour, minute, second = whole.split(":")
    local = calendar.timegm(tuple(int(field) for field in (year, month, day, hour, minute, second)))
    offset = 0 if suffix == "Z" else (1 if suffix[0] == "+" else -1) * (
        int(suffix[1:3]) * 3600 + int(suffix[4:6]) * 60)
    return Decimal(local - offset) + Decimal("0." + fraction if fraction else "0"), suffix


def expect_wall_clock(evidence, what, wall, suffix):
    """WALL carries the zone suffix SUFFIX and names an instant within the
    run (utc_start to utc_end, whole seconds)."""
    utc_start, utc_end = int(evidence.text("utc_start") or 0), int(evidence.text("utc_end") or 0)
    instant, zone = wall_clock_instant(wall)
    evidence.expect(f"{what}zone suffix of {wall!r}", suffix, zone)
    evidence.require(f"{what}{wall!r} is not within the run ({utc_start} to {utc_end})",
                     instant is not None and utc_start <= instant <= utc_end + 1)


def expect_wall_clock_between(evidence, what, wall, realtime, earliest, latest):
    """WALL, to its last digit, names a moment between EARLIEST and LATEST
    (monotonic ns: when the edge was made, and when the report line
    arrived), through REALTIME, the run's (monotonic ns before, real-time
    ns, monotonic ns after) reading. A wrong fraction falls outside."""
    if realtime is None:
        evidence.failures.append("timed-run noted no real-time clock")
        return
    instant, _ = wall_clock_instant(wall)
    if instant is None:
        return
    # The real-time clock was read at some moment between the two
    # monotonic stamps, so WALL stands for a moment in this span of the
    # monotonic clock.
    before, real, after = realtime
    since_reading = int(instant * 1_000_000_000) - real
    soonest, latest_possible = before + since_reading, after + since_reading
    evidence.require(f"{what}{wall!r} is {(soonest - earliest) / SECOND:.6f} to"
                     f" {(latest_possible - earliest) / SECOND:.6f} s after the edge was made,"
                     f" and the line arrived {(latest - soonest) / SECOND:.6f} s after the earliest of those",
                     soonest <= latest and latest_possible >= earliest)


TimedRun = namedtuple("TimedRun", "start pid lines end reference realtime")


def parse_timed_run(evidence, run="run"):
    """The stamped lines timed-run kept as RUN.out: start ns, pid,
    [(ns, line)], end, the reference timer's (seen ns, due ns) or None, and
    the real-time clock between two monotonic readings, (monotonic ns,
    real-time ns, monotonic ns), or None."""
    start, pid, lines, end, reference, realtime = None, None, [], None, None, None
    for row in evidence.text(f"{run}.out").splitlines():
        stamp, _, rest = row.partition(" ")
        kind, _, value = rest.partition(" ")
        if kind == "start":
            start, pid = int(stamp), value
        elif kind == "|":
            lines.append((int(stamp), value))
        elif kind == "reference":
            reference = (int(stamp), int(value))
        elif kind == "realtime":
            real, _, after = value.partition(" ")
            realtime = (int(stamp), int(real), int(after))
        elif kind in ("exit", "killed", "cut"):
            end = (kind, value)
    return TimedRun(start, pid, lines, end, reference, realtime)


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
    slack = int(evidence.text("minute_slack") or 0)
    evidence.require(f"\"exiting...\" came {(closing - run.lines[0][0]) / SECOND:.3f} s after \"Watching Pin"
                     f" 17...\", {(closing - seen) / SECOND:.3f} s after a reference timer due {seconds} s after"
                     f" it was seen to expire ({(seen - due) / SECOND:.3f} s late; {slack} s allowed)",
                     closing <= seen + slack * SECOND)


def expect_watch_with_edges(evidence, long_form, suffix, seconds=60, line_freed=True):
    """The watch of SECONDS with the button's edges, as timed-run saw it."""
    run = parse_timed_run(evidence)
    pid, lines, end = run.pid, run.lines, run.end
    toggles = parse_toggles(evidence)
    texts = [line for _, line in lines]
    evidence.expect("how the program ended", ("exit", "0"), end)
    evidence.expect("standard error (run.err)", "", evidence.text("run.err"))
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
        evidence.expect(f"report {number}: edge", toggle[0], fields.edge)
        expect_wall_clock(evidence, f"report {number}: ", fields.wall, suffix)
        expect_wall_clock_between(evidence, f"report {number}: ", fields.wall, run.realtime,
                                  toggle[1], lines[number][0])

        # The kernel stamps the edge once the simulator's pull changes, in an
        # interrupt that may run a while after the write returned on a busy
        # host; but before the next write starts, which the next edge's
        # stamp comes after (the last edge: before the closing line).
        span = fields.span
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
    """The run of watch_one_edge (board/guest/lib.sh): one falling edge
    reported, its wall-clock text within the run, to its last digit, with
    the zone's offset SUFFIX (and in YEAR, where given), and the program
    ended by SIGTERM afterwards."""
    run = parse_timed_run(evidence)
    evidence.expect("how the run ended", ("killed", "15"), run.end)
    evidence.expect("standard error (run.err)", "", evidence.text("run.err"))
    if len(run.lines) < 2:
        evidence.failures.append(f"no edge report came: {run.lines!r}")
        return
    evidence.expect("first line", "Watching Pin 17...", run.lines[0][1])
    evidence.expect("lines before the end", 2, len(run.lines))
    fields = parse_report_line(run.lines[1][1])
    if not fields or fields.sequence is None:
        evidence.failures.append(f"the report is not in the long form: {run.lines[1][1]!r}")
        return
    evidence.expect("sequence numbers and edge", ("1", "1", "falling"),
                    (fields.sequence, fields.line_sequence, fields.edge))
    expect_wall_clock(evidence, "", fields.wall, suffix)
    toggles = parse_toggles(evidence)
    if toggles:
        expect_wall_clock_between(evidence, "", fields.wall, run.realtime, toggles[0][1], run.lines[1][0])
    else:
        evidence.failures.append("the button's log is empty")
    if year is not None:
        evidence.require(f"{fields.wall!r} is not in the year {year}", fields.wall.startswith(f"{year}-"))


def cpu_samples(evidence, label):
    """The readings of the guest's cpu_ticks kept under LABEL: [(uptime in
    hundredths of a second, the program's CPU ticks)]."""
    return [tuple(int(field) for field in line.split()) for line in evidence.text(label).splitlines()]


def expect_cpu_ticks_at_most(evidence, samples, limit, during):
    """The program used at most LIMIT clock ticks of CPU time from the first
    sample to the last, the time DURING (\"its reader waited\", say)."""
    (began, first), (ended, last) = samples[0], samples[-1]
    used, window = last - first, (ended - began) / 100
    evidence.notes.append(f"CPU time in the {window:.2f} s {during}: {used} ticks")
    evidence.require(f"the program used {used} clock ticks of CPU time in the {window:.2f} s {during},"
                     f" more than {limit}", used <= limit)
