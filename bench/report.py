#!/usr/bin/env python3
"""report.py: the benchmark's tables from its counting boots (bench/run.sh,
bench/count, bench/guest/count.sh), one per board and a summary of
linewatch's ratios, printed and written whole as one Markdown file.

Each boot leaves its console log, with an "@@@ mark LABEL" line before
every marker the guest executed and the evidence kept of each program, and
the plugin's file of marks ("mark <n> user <U> kernel <K>", running
totals). The n-th mark goes with the n-th label ("p<i> <window>
begin|end", p0 for no program, p1 for the first of PROGRAMS and so on); a
window's count is the difference between its end mark and its begin mark.
For a program P and the window of N edges in round r:

    per edge = ((P, N, r) - (P, 0, r) - ((none, N, r) - (none, 0, r))) / N

separately for user space and the kernel: the empty window (0 edges)
takes away what the marks and the quiet spell cost, the windows without a
program on the line take away the injector's own work. First report, a
later edge alone, start-up and idle are P's window less the same window
without a program, for each start of P (COUNT_STARTS a boot).

The board's name and everything else about a boot come from the
configuration the boot kept. Exits 1 when evidence is missing or broken;
it never judges the figures.
"""
import argparse
import binascii
import re
import statistics
import sys
from collections import defaultdict

# The board's console-log reader and linewatch's report line, shared with the board
# checks; bench/run.sh puts the board part on PYTHONPATH.
from console_log import SECOND, parse_report_line, read_log, span_nanoseconds

# gpiomon's title gets its version (bench/peers.sh's) from --gpiomon-version.
TITLES = {"linewatch": "linewatch", "gpiomon": "gpiomon", "gpio_event_mon": "gpio-event-mon",
          "gpio_event_mon_lines": "gpio-event-mon, line-buffered",
          "gpio_event_mon_musl": "gpio-event-mon, musl"}
PEERS = ("gpiomon", "gpio_event_mon", "gpio_event_mon_lines", "gpio_event_mon_musl")
PARTS = ("user", "kernel", "total")
PART_TITLES = {"user": "user space", "kernel": "kernel", "total": "total"}

GPIOMON = re.compile(r"event: +(RISING|FALLING) EDGE offset: 17 timestamp: \[ *(\d+)\.(\d{9})\]")
EVENT_MON = re.compile(r"GPIO EVENT at (\d+) on line 17 \((\d+)\|(\d+)\) (rising|falling) edge")


class Broken(Exception):
    """The evidence does not allow a figure: the benchmark itself failed."""


def parse_report(text):
    """(kernel timestamp ns, sequence number or None) of a report line of any
    of the programs, or None."""
    fields = parse_report_line(text)
    if fields:
        stamp = span_nanoseconds(fields.span)
        if stamp is None:
            return None
        return stamp, int(fields.sequence) if fields.sequence else None
    match = GPIOMON.fullmatch(text)
    if match:
        return int(match.group(2)) * SECOND + int(match.group(3)), None
    match = EVENT_MON.fullmatch(text)
    if match:
        return int(match.group(1)), int(match.group(3))
    return None


def key_values(text):
    return {key: int(value) for key, value in re.findall(r"(\w+)=(-?\d+)", text)}


def text_of(kept, label):
    if label not in kept:
        raise Broken(f"no evidence {label!r} came from the board")
    return kept[label].decode("utf-8", "replace")


def ratio(mine, theirs):
    if mine is None or theirs is None:
        return "—"
    if theirs == 0:
        return "—" if mine == 0 else "∞"
    value = mine / theirs
    return f"{value:.2f}" if value >= 0.1 else f"{value:.2g}"


def fmt(value, digits=0):
    if value is None:
        return "—"
    return f"{value:,.{digits}f}"


def interval_text(microseconds):
    if microseconds == 0:
        return "as fast as possible"
    if microseconds >= 1000 and microseconds % 1000 == 0:
        return f"{microseconds // 1000} ms apart"
    return f"{microseconds} µs apart"


def plural(count, word):
    return f"{count} {word}" if count == 1 else f"{count} {word}s"


def spread(values, digits=0):
    """(text, value): the median and the range, or the one value."""
    middle = statistics.median(values)
    if len(values) == 1 or min(values) == max(values):
        return fmt(middle, digits), middle
    return f"{fmt(middle, digits)} ({fmt(min(values), digits)}–{fmt(max(values), digits)})", middle


def read_reports(data):
    """[(byte offset of the line's end, kernel timestamp, sequence number)]."""
    reports, offset = [], 0
    for raw in data.split(b"\n")[:-1]:
        offset += len(raw) + 1
        report = parse_report(raw.decode("utf-8", "replace"))
        if report:
            reports.append((offset, report[0], report[1]))
    return reports


def syscall_counts(summary):
    """{system call: calls} from the table strace -c writes."""
    counts = {}
    for line in summary.splitlines():
        fields = line.split()
        if len(fields) >= 5 and fields[0][0].isdigit() and fields[-1] != "total":
            counts[fields[-1]] = int(fields[3])
    if not counts:
        raise Broken(f"no system call counts in {summary!r}")
    return counts


def startup_calls(trace):
    """The system calls strace -f wrote, one a line, each counted once: a
    call that another thread's line cut into is written again where it
    resumes, and signals and exits are no calls."""
    calls = 0
    for line in trace.splitlines():
        match = re.match(r"^\d+\s+(<\.\.\. )?(\w+)", line)
        if match and not match.group(1):
            calls += 1
    if calls == 0:
        raise Broken(f"no system calls in the start-up trace {trace[:200]!r}")
    return calls


def page_faults(stat):
    """Minor and major page faults of a process from its /proc/PID/stat."""
    fields = stat.rpartition(")")[2].split()
    if len(fields) < 10:
        raise Broken(f"no page faults in {stat!r}")
    return int(fields[7]) + int(fields[9])


def read_marks(path):
    """[(user, kernel)] of the plugin's marks in order."""
    marks = []
    for line in open(path):
        fields = line.split()
        if fields and fields[0] == "mark":
            if int(fields[1]) != len(marks) + 1:
                raise Broken(f"{path}: mark {fields[1]} out of order")
            marks.append((int(fields[3]), int(fields[5])))
    return marks


def read_labels(path):
    with open(path, "rb") as log:
        return [raw.decode("utf-8", "replace").strip()[len("@@@ mark "):].strip()
                for raw in log if raw.startswith(b"@@@ mark ")]


class Evidence:
    """What a program left besides its counts: its output and the bounds of
    its windows, its memory, its files and its system calls."""

    def __init__(self, kept, name):
        self.out = kept.get(name + ".out")
        if self.out is None:
            raise Broken(f"no output of {name} came from the board")
        self.windows = []  # (label, fields)
        for line in text_of(kept, name + ".windows").splitlines():
            label, _, rest = line.partition(" ")
            self.windows.append((label, key_values(rest)))
        for label, fields in self.windows:
            if label.startswith("startup-") and fields.get("held") != 1:
                raise Broken(f"{name} did not hold the line after its start")
        self.reports = read_reports(self.out)

        memory = text_of(kept, name + ".memory")
        match = re.search(r"^Rss:\s+(\d+) kB", memory, re.M)
        if not match:
            raise Broken(f"no Rss of {name} in {memory!r}")
        self.rss_kib = int(match.group(1))
        total = re.search(r"^total (\d+)$", text_of(kept, name + ".files"), re.M)
        if not total:
            raise Broken(f"no total of the files {name} maps")
        self.bytes = int(total.group(1))

        traced = key_values(text_of(kept, name + ".syscalls"))
        if traced.get("seen") != 1:
            raise Broken(f"{name}'s output never showed the fence after its traced edges")
        edges = sum(1 for _, stamp, _ in read_reports(text_of(kept, name + ".syscalls.out").encode())
                    if traced["t"] <= stamp < traced["since"])
        if edges == 0:
            raise Broken(f"{name} reported no edge while traced")
        self.syscall_edges = edges
        self.syscalls = syscall_counts(text_of(kept, name + ".strace"))
        self.startup_calls = startup_calls(text_of(kept, name + ".startup-trace"))
        self.startup_faults = page_faults(text_of(kept, name + ".startup-stat"))

    def syscalls_per_edge(self):
        """All calls per edge, and the text of a cell: that figure, then each
        kind of call that came at least once in ten edges, per edge, then how
        many calls the rarer kinds made together."""
        edges = self.syscall_edges
        recurring = {name: count for name, count in self.syscalls.items() if count * 10 >= edges}
        rare = sum(self.syscalls.values()) - sum(recurring.values())
        parts = [f"{name} {count / edges:.2f}" for name, count in sorted(recurring.items())]
        if rare:
            parts.append(f"{rare} other")
        total = sum(self.syscalls.values()) / edges
        return total, f"{total:.2f} ({', '.join(parts)})"

    def window(self, label):
        """(fields, reports of the window's edges, of which out by its end)."""
        for index, (name, fields) in enumerate(self.windows):
            if name == label:
                start = fields["t"]
                end = fields.get("since") or (self.windows[index + 1][1]["t"] if index + 1 < len(self.windows)
                                              else float("inf"))
                mine = [report for report in self.reports if start <= report[1] < end]
                out = [report for report in mine if report[0] <= fields["bytes"]]
                return fields, mine, out
        raise Broken(f"no window {label}")

    def numbered(self, label):
        """Events the kernel numbered over the window, or None without numbers."""
        fields, mine, _ = self.window(label)
        if any(sequence is None for _, _, sequence in mine) or not mine:
            return None
        # The program's last start, whose numbers the window's continue.
        started = max(fields["t"] for name, fields in self.windows if name.startswith("startup-"))
        before = [sequence for _, stamp, sequence in self.reports if started <= stamp < fields["t"]]
        return max(sequence for _, _, sequence in mine) - (max(before) if before else 0)


class Boot:
    """One counting boot: its board, its windows' counts and each program's
    evidence."""

    def __init__(self, log, marks_path):
        labels, marks = read_labels(log), read_marks(marks_path)
        if len(labels) != len(marks):
            raise Broken(f"{log}: {len(labels)} mark labels on the console but {len(marks)} marks counted")
        scenarios, failures = read_log(log)
        if failures:
            raise Broken(f"{log}: " + "; ".join(failures))
        kept = scenarios.get("counting")
        if kept is None or "@done" not in kept:
            raise Broken(f"{log}: the counting did not finish on the board")
        self.config = dict(re.findall(r"(\w+)=\"?([^\"\n]*)\"?", text_of(kept, "config")))
        self.board = self.config["BOARD"]
        self.programs = self.config["PROGRAMS"].split()
        places = {f"p{place}": name for place, name in enumerate(["none"] + self.programs)}
        self.windows = {}  # (program, window) -> {"user": n, "kernel": n, "total": n}
        pairs = list(zip(labels, marks))
        for (begin, (user0, kernel0)), (end, (user1, kernel1)) in zip(pairs[0::2], pairs[1::2]):
            place, window, side = begin.split(" ")
            if side != "begin" or end != f"{place} {window} end" or place not in places:
                raise Broken(f"{log}: the marks {begin!r} and {end!r} do not make a window")
            counts = {"user": user1 - user0, "kernel": kernel1 - kernel0}
            counts["total"] = counts["user"] + counts["kernel"]
            self.windows[(places[place], window)] = counts
        self.edges = int(self.config["COUNT_EDGES"])
        self.rounds = int(self.config["COUNT_ROUNDS"])
        self.starts = int(self.config["COUNT_STARTS"])
        self.offset = int(self.config.get("COUNT_OFFSET_US", 0))
        self.evidence = {}
        for name in self.programs:
            try:
                self.evidence[name] = Evidence(kept, name)
            except Broken as error:
                raise Broken(f"{log}: {error}") from None
        for name in ["none"] + self.programs:
            for window in self.window_names():
                if (name, window) not in self.windows:
                    raise Broken(f"{log}: no window {window} of {name}")

    def window_names(self):
        names = []
        for start in range(1, self.starts + 1):
            names += [f"startup-{start}", f"first-{start}", f"later-{start}", f"idle-{start}"]
        for round_ in range(1, self.rounds + 1):
            names += [f"edges-{self.edges}-{round_}", f"edges-0-{round_}"]
        return names + [f"loss-{interval}" for interval in self.config["COUNT_LOSS_INTERVALS"].split()]

    def less_none(self, program, window):
        mine, none = self.windows[(program, window)], self.windows[("none", window)]
        return {part: mine[part] - none[part] for part in PARTS}

    def each_start(self, program, window):
        """The window of each start less the same without a program."""
        return [self.less_none(program, f"{window}-{start}") for start in range(1, self.starts + 1)]

    def per_edge(self, program, round_):
        """The instructions of one edge in round round_, by part."""
        full, empty = f"edges-{self.edges}-{round_}", f"edges-0-{round_}"
        return {part: (self.windows[(program, full)][part] - self.windows[(program, empty)][part]
                       - self.windows[("none", full)][part] + self.windows[("none", empty)][part]) / self.edges
                for part in PARTS}

    def injector(self, round_):
        full, empty = f"edges-{self.edges}-{round_}", f"edges-0-{round_}"
        return {part: (self.windows[("none", full)][part] - self.windows[("none", empty)][part]) / self.edges
                for part in PARTS}


class Board:
    """One board's boots as rows of figures: {figure key: (title, {program:
    (text, value)}, samples)}, in order, and notes."""

    def __init__(self, boots):
        first = boots[0]
        for boot in boots[1:]:
            if boot.config != {**first.config, "COUNT_OFFSET_US": boot.config.get("COUNT_OFFSET_US", "0")}:
                raise Broken("the boots of one board ran different settings")
        self.name, self.first, self.boots = first.board, first, boots
        self.names = first.programs
        self.rows = {}
        self.notes = []
        self._count_rows()
        self._evidence_rows()
        self._notes()

    def add(self, key, title, cells, samples):
        self.rows[key] = (title, cells, samples)

    def add_spread(self, key, title, values, samples, digits=0):
        self.add(key, title, {name: spread(value, digits) for name, value in values.items()}, samples)

    def _count_rows(self):
        boots, first, names = self.boots, self.first, self.names
        per_edge = {name: [boot.per_edge(name, round_) for boot in boots for round_ in range(1, boot.rounds + 1)]
                    for name in names}
        samples = len(per_edge[names[0]])
        sampled = (f"median (range) of {samples}: {plural(len(boots), 'boot')} × {plural(first.rounds, 'round')}"
                   if samples > 1 else "1")
        for part in PARTS:
            self.add_spread(f"edge-{part}", f"Instructions per edge, {PART_TITLES[part]} ({first.edges} edges "
                            f"{interval_text(int(first.config['COUNT_INTERVAL_US']))})",
                            {name: [sample[part] for sample in per_edge[name]] for name in names}, sampled)
        starts = len(boots) * first.starts
        per_start = (f"median (range) of {starts}: {plural(len(boots), 'boot')} × {plural(first.starts, 'start')}"
                     if starts > 1 else "1")

        def started(name, window, part):
            return [sample[part] for boot in boots for sample in boot.each_start(name, window)]

        self.add_spread("later", "One later edge in a window of its own, total (beside the rows above)",
                        {name: started(name, "later", "total") for name in names}, per_start)
        for part in PARTS:
            self.add_spread(f"first-{part}", f"First report, {PART_TITLES[part]}",
                            {name: started(name, "first", part) for name in names}, per_start)
        self.add_spread("first-extra", "First report less a later edge in a window of its own (total)",
                        {name: [boot.windows[(name, f"first-{start}")]["total"]
                                - boot.windows[(name, f"later-{start}")]["total"]
                                for boot in boots for start in range(1, boot.starts + 1)] for name in names},
                        per_start)
        for part in PARTS:
            self.add_spread(f"startup-{part}",
                            f"Start-up until the line is held and the program waits, {PART_TITLES[part]}",
                            {name: started(name, "startup", part) for name in names}, per_start)
        for part in PARTS:
            self.add_spread(f"idle-{part}", f"{first.config['COUNT_IDLE_SECONDS']} s without edges, "
                            f"{PART_TITLES[part]}", {name: started(name, "idle", part) for name in names},
                            per_start)

        # Windows whose reports were not all out when they ended: lines held
        # in a stdio buffer, whose write the figure leaves out.
        held_back = set()
        for boot in boots:
            for name in names:
                labels = ([f"first-{start}" for start in range(1, boot.starts + 1)] +
                          [f"edges-{boot.edges}-{round_}" for round_ in range(1, boot.rounds + 1)])
                for label in labels:
                    _, _, out = boot.evidence[name].window(label)
                    expected = 1 if label.startswith("first-") else boot.edges
                    if len(out) < expected:
                        held_back.add((name, "first" if label.startswith("first-") else "edge"))
        for key, (title, cells, samples_text) in self.rows.items():
            kind, _, part = key.partition("-")
            for name in names:
                if (name, kind) in held_back and part in PARTS:
                    text, value = cells[name]
                    cells[name] = (text + " ‡", value)
        if held_back:
            which = sorted({TITLES.get(name, name) for name, _ in held_back})
            self.notes.append("‡ Not every report of these windows was out when they ended (" + ", ".join(which) +
                              "): lines held in a stdio buffer, so the figure leaves out the write that hands"
                              " them over (for a first report: all of it).")

    def _evidence_rows(self):
        boots, first, names = self.boots, self.first, self.names
        per_boot = f"median (range) of {len(boots)} boots" if len(boots) > 1 else "1"
        for name in names:
            sizes = {boot.evidence[name].bytes for boot in boots}
            if len(sizes) != 1:
                raise Broken(f"{name} mapped files of different sizes in different boots: {sorted(sizes)}")
        self.add("bytes", "Bytes on the board (executable, libraries, loader)",
                 {name: (fmt(first.evidence[name].bytes), first.evidence[name].bytes) for name in names}, "1")
        self.add_spread("rss", "Resident memory after the bursts (Rss, KiB)",
                        {name: [boot.evidence[name].rss_kib for boot in boots] for name in names}, per_boot)
        cells = {}
        for name in names:
            figures = [boot.evidence[name].syscalls_per_edge() for boot in boots]
            cells[name] = (figures[0][1] if len(figures) == 1 else spread([value for value, _ in figures], 2)[0],
                           statistics.median(value for value, _ in figures))
        traced = first.evidence[names[0]]
        self.add("syscalls", f"System calls per edge under strace ({traced.syscall_edges} edges "
                 f"{interval_text(int(first.config['COUNT_SYSCALL_INTERVAL_US']))})", cells, per_boot)
        self.add_spread("startup-calls", "System calls from the exec until the line is held and the program waits"
                        " (strace -f, the exec's own included)",
                        {name: [boot.evidence[name].startup_calls for boot in boots] for name in names}, per_boot)
        self.add_spread("startup-faults", "Page faults from the exec until the line is held and the program waits"
                        " (minor and major, of all its threads)",
                        {name: [boot.evidence[name].startup_faults for boot in boots] for name in names}, per_boot)
        loss_edges = int(first.config["COUNT_LOSS_EDGES"])
        for interval in first.config["COUNT_LOSS_INTERVALS"].split():
            cells = {}
            for name in names:
                reported = [len(boot.evidence[name].window(f"loss-{interval}")[1]) for boot in boots]
                numbered = [boot.evidence[name].numbered(f"loss-{interval}") for boot in boots]
                lost = [loss_edges - count for count in reported]
                text, value = spread(lost)
                text += f" ({spread(reported)[0]} reported"
                if all(count is not None for count in numbered):
                    text += f", {spread(numbered)[0]} numbered"
                cells[name] = (text + ")", value)
            self.add(f"lost-{interval}", f"Edges lost of {loss_edges} made {interval_text(int(interval))}"
                     " (reported; numbered by the kernel)", cells, per_boot)

    def _notes(self):
        boots = self.boots
        injector = [boot.injector(round_) for boot in boots for round_ in range(1, boot.rounds + 1)]
        self.notes.insert(0, "The injector's own work, taken away above (the helper writing the pull file as"
                          f" toggle-line does, nothing on the line): {spread([s['user'] for s in injector])[0]}"
                          f" user and {spread([s['kernel'] for s in injector])[0]} kernel instructions per edge.")
        background = []
        for window, title in (("first", "first edge"), ("later", "later edge"), ("startup", "start-up"),
                              ("idle", "idle")):
            kernel = [boot.windows[("none", f"{window}-{start}")]["kernel"]
                      for boot in boots for start in range(1, boot.starts + 1)]
            if len(kernel) > 1:
                background.append(f"{title} {fmt(max(kernel) - min(kernel))}")
        if background:
            self.notes.append("The same windows without a program differ among themselves, in kernel"
                              " instructions (highest less lowest): " + ", ".join(background) + ": the kernel's"
                              " background work (timers, deferred work done when the CPU wakes), which single"
                              " windows carry, hence the medians.")
        offsets = defaultdict(list)
        for boot in boots:
            offsets[boot.offset].append(boot)
        for offset, same in sorted(offsets.items()):
            if len(same) > 1:
                alike = all(boot.windows == same[0].windows for boot in same[1:])
                self.notes.append(f"{len(same)} boots with the same offset ({offset} µs) counted "
                                  + ("the same instructions in every window." if alike else
                                     "different instructions: the boots did not repeat."))

    def table(self):
        columns = [(name, TITLES.get(name, name)) for name in self.names]
        peers = [(name, TITLES[name]) for name in PEERS if name in self.names]
        header = ["Figure"] + [title for _, title in columns] + [f"linewatch ÷ {title}" for _, title in peers] + [
            "Samples"]
        lines = ["| " + " | ".join(header) + " |",
                 "|" + "|".join(["---"] + ["---:"] * (len(header) - 2) + ["---"]) + "|"]
        for title, cells, samples in self.rows.values():
            values = [cells[name][0] for name, _ in columns]
            ratios = [ratio(cells["linewatch"][1], cells[name][1]) for name, _ in peers]
            lines.append("| " + " | ".join([title] + values + ratios + [samples]) + " |")
        return "\n".join(lines)


def summary(boards):
    """linewatch's ratio to each peer in the figures that matter most, all
    boards side by side, and the edges each program lost."""
    names = [board.name for board in boards]
    peers = [(name, TITLES[name]) for name in PEERS if all(name in board.names for board in boards)]

    def value(board, key, name):
        return board.rows[key][1][name][1]

    def cell(key, name):
        ratios = [ratio(value(board, key, "linewatch"), value(board, key, name)) for board in boards]
        return ratios[0] if len(set(ratios)) == 1 else " / ".join(ratios)

    across = " / ".join(names)
    rows = [(f"Instructions per edge, user space and kernel, {board.name}",
             [ratio(value(board, "edge-total", "linewatch"), value(board, "edge-total", name)) for name, _ in peers])
            for board in boards]
    rows += [(f"of which user space, {across}", [cell("edge-user", name) for name, _ in peers]),
             (f"Start-up until the line is held, user space, {across}", [cell("startup-user", name) for name, _ in peers]),
             (f"System calls per edge, {across}", [cell("syscalls", name) for name, _ in peers]),
             (f"System calls from the exec until the line is held, {across}",
              [cell("startup-calls", name) for name, _ in peers]),
             (f"Bytes on the board (executable, libraries, loader), {across}", [cell("bytes", name) for name, _ in peers]),
             (f"Resident memory after the bursts, {across}", [cell("rss", name) for name, _ in peers])]
    lines = ["| linewatch ÷ | " + " | ".join(title for _, title in peers) + " |",
             "|---|" + "---:|" * len(peers)]
    lines += ["| " + " | ".join([title] + cells) + " |" for title, cells in rows]
    first = boards[0]
    for key in (key for key in first.rows if key.startswith("lost-")):
        if all(key in board.rows for board in boards):
            title = first.rows[key][0].split(" (")[0]
            lost = ", ".join(f"{TITLES.get(name, name)} " + " / ".join(fmt(value(board, key, name)) for board in boards)
                             for name in first.names)
            lines.append(f"\n{title}, {across}: {lost}.")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--boot", nargs=2, action="append", required=True, metavar=("LOG", "MARKS"),
                        help="a counting boot: its console log and the plugin's marks")
    parser.add_argument("--mode", default="full")
    parser.add_argument("--commit", default="unknown", help="what was measured")
    parser.add_argument("--seconds", default="", help="the wall time of the whole run")
    parser.add_argument("--markdown", required=True)
    parser.add_argument("--gpiomon-version", required=True, help="the version of gpiod's gpiomon measured")
    arguments = parser.parse_args()
    TITLES["gpiomon"] = f"gpiomon {arguments.gpiomon_version}"

    try:
        by_board = defaultdict(list)
        for log, marks in arguments.boot:
            boot = Boot(log, marks)
            by_board[boot.board].append(boot)
        boards = []
        for name, boots in by_board.items():
            try:
                boards.append(Board(boots))
            except Broken as error:
                raise Broken(f"the board {name}: {error}") from None
    except (Broken, OSError, binascii.Error, ValueError, KeyError, IndexError) as error:
        print(f"bench: the benchmark broke: {error}", file=sys.stderr)
        return 1

    config = boards[0].first.config
    offsets = sorted({boot.offset for board in boards for boot in board.boots})
    notes = [
        "Instructions the one emulated CPU executed, counted by a QEMU plugin (bench/count/instruction_count.c)"
        " by the address of the code: user space or the kernel. Every figure is a difference between windows"
        " that open and close with a marker instruction of bench-probe, so the marks' own work cancels.",
        "The boots repeat to the instruction; bench/count/boot.sh has the settings that make them. Each boot of"
        f" a board sleeps another offset before its first window ({', '.join(map(str, offsets))} µs), so that"
        " the kernel's background work falls elsewhere; the ranges show how much that moves the figures.",
        f"Per edge: {config['COUNT_EDGES']} edges {interval_text(int(config['COUNT_INTERVAL_US']))}"
        f" ({plural(int(config['COUNT_ROUNDS']), 'round')} a boot), less a window of no edges and less the same"
        " two windows without a program on the line, divided by the edges. The kernel's part is all that the"
        " edges cost it: the simulated chip's interrupt, the event, waking the program, its system calls, the"
        " switches between it and the injector.",
        "First report: the first edge of a fresh program (linewatch loads its zone, /etc/localtime, then),"
        " less the same window without a program; a later edge alone is the next edge, measured the same way."
        " Start-up: from the helper's vfork, which execs the program, to the end of a quiet spell of"
        f" {config['COUNT_START_MS']} ms, less the same window for bench-idle, a process that only waits"
        " (so the exec itself and the helper's part cancel). Idle:"
        f" {config['COUNT_IDLE_SECONDS']} s without edges, after each start.",
        "Bytes: the files the running program maps (executable, libraries, loader). Resident memory: Rss from"
        " the program's smaps_rollup after the bursts of lost edges; every file lies in memory on these boards"
        " (the initramfs), and the kernel maps a file's pages 64 KiB at a time around a fault (fault-around).",
        "System calls: strace -f -c attached to a fresh start of the program after two edges (so the first"
        f" report's one-time work is not counted), over {config['COUNT_SYSCALL_EDGES']} edges, divided by the"
        " edges it reported; each call that comes at least once in ten edges is listed per edge. A program"
        " that holds its lines in a buffer writes them later.",
        "Start-up's system calls and page faults: two fresh starts of their own, until the line is held and a"
        f" quiet spell of {config['COUNT_START_MS']} ms has passed: one under strace -f, whose calls from the"
        " exec on are counted, each once, the last waiting ones included (the program is then killed); one"
        " without it, whose minor and major faults /proc/PID/stat gives, of all its threads.",
        f"Edges lost: a burst of {config['COUNT_LOSS_EDGES']} edges with the program running since its start;"
        " its lines of the burst are counted after further edges have flushed any buffer. The kernel keeps 16"
        " events; gpiomon's carry no numbers.",
        "gpiomon is Debian's (dynamic, with its libraries and loader); gpio-event-mon is the kernel's"
        " tools/gpio built static, with glibc as it comes (stdio holds its lines in 4 KiB blocks) and"
        " line-buffered, and with the shipped executable's musl toolchain as it comes.",
    ]
    parts = [f"# Benchmark results\n\nMeasured at {arguments.commit}, {arguments.mode} mode"
             + (f"; the run took {arguments.seconds} s." if arguments.seconds else ".") + "\n",
             f"## Summary\n\n{summary(boards)}\n"]
    for board in boards:
        parts.append(f"## {board.name}: {board.first.config['EXECUTABLE']}, user space below"
                     f" {board.first.config['USER_END']}\n\n{board.table()}\n")
        parts.append("\n".join(f"- {note}" for note in board.notes) + "\n")
    parts.append("## How\n\n" + "\n".join(f"- {note}" for note in notes) + "\n")
    markdown = "\n".join(parts)
    with open(arguments.markdown, "w") as out:
        out.write(markdown)
    print(markdown)
    return 0


if __name__ == "__main__":
    sys.exit(main())
