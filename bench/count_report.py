#!/usr/bin/env python3
"""count_report.py: the instructions counted on the emulated boards
(bench/count, bench/guest/count.sh) as a table per board, printed and
written as Markdown, in the style of report.py.

Each counting boot leaves its console log, with an "@@@ mark LABEL" line
before every marker the guest executed and the kept evidence of each
program, and the plugin's file of marks ("mark <n> user <U> kernel <K>",
running totals). The n-th mark goes with the n-th label ("p<i> <window>
begin|end", p0 for no program, p1 for the first of PROGRAMS and so on); a
window's count is the difference between its end mark and its begin mark.
For a program P and the window of N edges in round r:

    per edge = ((P, N, r) - (P, 0, r) - ((none, N, r) - (none, 0, r))) / N

separately for user space and the kernel: the empty window (0 edges)
takes away what the marks and the quiet spell cost, the windows without a
program on the line take away the injector's own work. First report, a
later edge alone, start-up and idle are P's window less the same window
without a program, for each start of P (COUNT_STARTS a boot); the first
report's extra is P's first-report window less its later-edge window.
Exits 1 when evidence is missing or broken; it never judges the figures.
"""
import argparse
import binascii
import re
import statistics
import sys
from collections import defaultdict

from board_log import read_log
from report import PEERS, TITLES, Broken, fmt, interval_text, key_values, parse_report, ratio, text_of

BOARDS = {
    "arm": ("The 32-bit executable (ARMv6 and later), on the armmp board",
            "Debian's armmp kernel 6.1 under qemu-system-arm (`-M virt -cpu cortex-a15`); user space is below"
            " 0xbf000000, where the kernel's modules begin (the simulated chip's driver among them)"),
    "arm64": ("The aarch64 executable, on the arm64 board",
              "Debian's arm64 kernel 6.1 under qemu-system-aarch64 (`-M virt -cpu cortex-a72`); user space is"
              " below 0xffff000000000000"),
}
PARTS = ("user", "kernel", "total")
PART_TITLES = {"user": "user space", "kernel": "kernel", "total": "total"}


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


class Boot:
    """One counting boot: its windows' counts and each program's evidence."""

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
        self.programs = self.config["PROGRAMS"].split()
        places = {f"p{place}": name for place, name in enumerate(["none"] + self.programs)}
        self.windows = {}  # (program, window) -> {"user": n, "kernel": n, "total": n}
        for (begin, (user0, kernel0)), (end, (user1, kernel1)) in zip(
                list(zip(labels, marks))[0::2], list(zip(labels, marks))[1::2]):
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
        self.evidence = {name: Evidence(kept, name) for name in self.programs}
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


class Evidence:
    """A program's output and the bounds of its windows."""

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
        # (byte offset of the line's end, kernel timestamp, sequence number)
        self.reports = []
        offset = 0
        for raw in self.out.split(b"\n")[:-1]:
            offset += len(raw) + 1
            report = parse_report(raw.decode("utf-8", "replace"))
            if report:
                self.reports.append((offset, report[0], report[1]))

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


def plural(count, word):
    return f"{count} {word}" if count == 1 else f"{count} {word}s"


def spread(values, digits=0):
    """Median and range, or the one value."""
    if len(values) == 1 or min(values) == max(values):
        return fmt(statistics.median(values), digits), statistics.median(values)
    middle = statistics.median(values)
    return f"{fmt(middle, digits)} ({fmt(min(values), digits)}–{fmt(max(values), digits)})", middle


def board_section(boots):
    """The Markdown table of one board's boots, and notes about them."""
    first = boots[0]
    for boot in boots[1:]:
        if boot.config != {**first.config, "COUNT_OFFSET_US": boot.config.get("COUNT_OFFSET_US", "0")}:
            raise Broken("the boots of one board ran different settings")
    names = first.programs
    columns = [(name, TITLES.get(name, name)) for name in names]
    rows = []  # (figure, {program: (text, value)}, samples)
    held_back = set()

    def add(figure, values, samples, digits=0):
        rows.append((figure, {name: spread(value, digits) for name, value in values.items()}, samples))

    per_edge = {name: [boot.per_edge(name, round_) for boot in boots for round_ in range(1, boot.rounds + 1)]
                for name in names}
    samples = len(per_edge[names[0]])
    sampled = (f"median (range) of {samples}: {plural(len(boots), 'boot')} × {plural(first.rounds, 'round')}"
               if samples > 1 else "1")
    for part in PARTS:
        add(f"Instructions per edge, {PART_TITLES[part]} ({first.edges} edges "
            f"{interval_text(int(first.config['COUNT_INTERVAL_US']))})",
            {name: [sample[part] for sample in per_edge[name]] for name in names}, sampled)
    starts = len(boots) * first.starts
    per_start = (f"median (range) of {starts}: {plural(len(boots), 'boot')} × {plural(first.starts, 'start')}"
                 if starts > 1 else "1")

    def started(name, window, part):
        return [sample[part] for boot in boots for sample in boot.each_start(name, window)]

    add("One later edge in a window of its own, total (beside the row above)",
        {name: started(name, "later", "total") for name in names}, per_start)
    for part in PARTS:
        add(f"First report, {PART_TITLES[part]}", {name: started(name, "first", part) for name in names}, per_start)
    add("First report less a later edge in a window of its own (total)",
        {name: [boot.windows[(name, f"first-{start}")]["total"] - boot.windows[(name, f"later-{start}")]["total"]
                for boot in boots for start in range(1, boot.starts + 1)] for name in names}, per_start)
    for part in PARTS:
        add(f"Start-up until the line is held and the program waits, {PART_TITLES[part]}",
            {name: started(name, "startup", part) for name in names}, per_start)
    for part in PARTS:
        add(f"{first.config['COUNT_IDLE_SECONDS']} s without edges, {PART_TITLES[part]}",
            {name: started(name, "idle", part) for name in names}, per_start)
    loss_edges = int(first.config["COUNT_LOSS_EDGES"])
    for interval in first.config["COUNT_LOSS_INTERVALS"].split():
        cells = {}
        for name in names:
            reported = [len(boot.evidence[name].window(f"loss-{interval}")[1]) for boot in boots]
            numbered = [boot.evidence[name].numbered(f"loss-{interval}") for boot in boots]
            text, value = spread(reported)
            if all(count is not None for count in numbered):
                text += f" (numbered {spread(numbered)[0]})"
            cells[name] = (text, value)
        rows.append((f"Edges reported of {loss_edges} made {interval_text(int(interval))} (numbered by the kernel)",
                     cells, f"median (range) of {len(boots)} boots" if len(boots) > 1 else "1"))

    # Windows whose reports were not all out when they ended.
    for boot in boots:
        for name in names:
            labels = ([f"first-{start}" for start in range(1, boot.starts + 1)] +
                      [f"edges-{boot.edges}-{round_}" for round_ in range(1, boot.rounds + 1)])
            for label in labels:
                _, mine, out = boot.evidence[name].window(label)
                expected = 1 if label.startswith("first-") else boot.edges
                if len(out) < expected:
                    held_back.add((name, "first" if label.startswith("first-") else "edges"))
    for index, (figure, cells, samples_text) in enumerate(rows):
        kind = "first" if figure.startswith("First report,") else "edges" if figure.startswith(
            "Instructions per edge") else None
        for name in names:
            if kind and (name, kind) in held_back:
                text, value = cells[name]
                cells[name] = (text + " ‡", value)

    header = (["Figure"] + [title for _, title in columns] +
              [f"linewatch ÷ {title}" for name, title in PEERS if name in names] + ["Samples"])
    table = ["| " + " | ".join(header) + " |",
             "|" + "|".join(["---"] + ["---:"] * (len(header) - 2) + ["---"]) + "|"]
    for figure, cells, samples_text in rows:
        values = [cells[name][0] for name, _ in columns]
        ratios = [ratio(cells["linewatch"][1], cells[name][1]) for name, _ in PEERS if name in names]
        table.append("| " + " | ".join([figure] + values + ratios + [samples_text]) + " |")

    injector = [boot.injector(round_) for boot in boots for round_ in range(1, boot.rounds + 1)]
    notes = [f"The injector's own work, taken away above (the helper writing the pull file as toggle-line does,"
             f" nothing on the line): {spread([sample['user'] for sample in injector])[0]} user and"
             f" {spread([sample['kernel'] for sample in injector])[0]} kernel instructions per edge."]
    background = []
    for window, title in (("first", "first edge"), ("later", "later edge"), ("startup", "start-up"),
                          ("idle", "idle")):
        kernel = [boot.windows[("none", f"{window}-{start}")]["kernel"]
                  for boot in boots for start in range(1, boot.starts + 1)]
        if len(kernel) > 1:
            background.append(f"{title} {fmt(max(kernel) - min(kernel))}")
    if background:
        notes.append("The same windows without a program differ among themselves, in kernel instructions (highest"
                     " less lowest): " + ", ".join(background) + ". That is the kernel's background work (timers,"
                     " deferred work done when the CPU wakes), which a program's own earlier work changes too, so"
                     " its windows differ more (the ranges): a single window's figure is no more exact than that,"
                     " hence the medians. A program that waits in a read costs nothing in 10 s; the kernel's"
                     " figure there is background alone.")
    if held_back:
        which = sorted({TITLES.get(name, name) for name, _ in held_back})
        notes.append("‡ Not every report of these windows was out when they ended (" + ", ".join(which) +
                     "): lines held in a stdio buffer, so the figure leaves out the write that hands them over"
                     " (for a first report: all of it).")
    offsets = defaultdict(list)
    for boot in boots:
        offsets[boot.offset].append(boot)
    for offset, same in sorted(offsets.items()):
        if len(same) > 1:
            alike = all(boot.windows == same[0].windows for boot in same[1:])
            notes.append(f"{len(same)} boots with the same offset ({offset} µs) counted "
                         + ("the same instructions in every window." if alike else
                            "different instructions: the boots did not repeat."))
    return "\n".join(table), notes, first


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--boot", nargs=3, action="append", required=True, metavar=("BOARD", "LOG", "MARKS"),
                        help="a counting boot: its board (arm or arm64), console log and the plugin's marks")
    parser.add_argument("--mode", default="full")
    parser.add_argument("--markdown", required=True)
    parser.add_argument("--seconds", default="", help="what the counting boots took, for the notes")
    arguments = parser.parse_args()

    try:
        by_board = defaultdict(list)
        for board, log, marks in arguments.boot:
            if board not in BOARDS:
                raise Broken(f"no board {board}")
            try:
                by_board[board].append(Boot(log, marks))
            except Broken as error:
                raise Broken(f"the {board} board: {error}") from None
        sections = []
        for board, boots in by_board.items():
            try:
                sections.append((board, boots) + board_section(boots))
            except Broken as error:
                raise Broken(f"the {board} board: {error}") from None
    except (Broken, OSError, binascii.Error, ValueError, KeyError, IndexError) as error:
        print(f"bench: the counting broke: {error}", file=sys.stderr)
        return 1

    config = sections[0][4].config
    offsets = sorted({boot.offset for _, boots, _, _, _ in sections for boot in boots})
    notes = [
        f"Mode: {arguments.mode}. Instructions the one emulated CPU executed, counted by a QEMU plugin"
        " (bench/count/instruction_count.c) by the address of the code: user space or the kernel. Every"
        " figure is a difference between windows that open and close with a marker instruction of"
        " bench-probe, so the marks' own work cancels.",
        *(f"The {board} board: {BOARDS[board][1]}." for board, _, _, _, _ in sections),
        "The boots repeat to the instruction: `-icount shift=5,sleep=off` (guest time follows the"
        " instructions; an idle CPU jumps to its next timer), `-rtc base=2026-07-01T10:00:00,clock=vm`,"
        " no wall clock from this machine, `-M virt,dtb-randomness=off`, `norandmaps`, and a root"
        " archive that is the same bytes every time (see bench/count/boot.sh). Each boot sleeps a"
        f" different offset before its first window ({', '.join(str(offset) for offset in offsets)} µs),"
        " so that the kernel's background work falls elsewhere; the ranges show how much that moves the"
        " figures. Every window starts 100 µs after a multiple of 20 ms, just after a timer tick, so that"
        " a tick within a short window's first milliseconds is no matter of chance.",
        f"Per edge: {config['COUNT_EDGES']} edges {interval_text(int(config['COUNT_INTERVAL_US']))}"
        f" ({config['COUNT_ROUNDS']} rounds a boot), less a window of no edges and less the same two"
        " windows without a program on the line, divided by the edges. The kernel's part is all that the"
        " edges cost it: the simulated chip's interrupt, the event, waking the program, its read and"
        " write system calls, the switches between it and the injector.",
        f"Every window ends with the same quiet spell ({config['COUNT_SETTLE_MS']} ms after edges,"
        f" {config['COUNT_START_MS']} ms after a start) and one look at the output file or the line, whatever"
        " the program did: no wait costs a slower program more.",
        "First report: the first edge of a fresh program (linewatch loads its zone then), less the same"
        " window without a program; a later edge alone is the next edge, measured the same way. Start-up:"
        f" from the shell's fork to the end of the quiet spell ({config['COUNT_START_MS']} ms), less the"
        " window without a program. Idle: the program waiting through"
        f" {config['COUNT_IDLE_SECONDS']} s without edges, after each start.",
        f"Edges reported: a burst of {config['COUNT_LOSS_EDGES']} edges with the program running since its"
        " start; its lines of the burst are counted after further edges have flushed any buffer. gpiomon's"
        " events carry no numbers.",
        "Counting is by QEMU's translation blocks: a block that an exception leaves early counts whole.",
    ]
    if arguments.seconds:
        notes.append(f"The counting boots took {arguments.seconds}.")
    parts = ["## Instructions counted on the emulated boards\n"]
    for board, _, table, board_notes, _ in sections:
        parts.append(f"### {BOARDS[board][0]}\n\n{table}\n")
        parts.append("\n".join(f"- {note}" for note in board_notes) + "\n")
    parts.append("\n".join(f"- {note}" for note in notes) + "\n")
    markdown = "\n".join(parts)
    with open(arguments.markdown, "w") as out:
        out.write(markdown)
    print(markdown)
    return 0


if __name__ == "__main__":
    sys.exit(main())
