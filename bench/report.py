#!/usr/bin/env python3
"""report.py: the benchmark's figures from each board's console log and the
callgrind counts, as a table per board and one for this machine (printed,
and written as Markdown).

A board's log carries, for each program (a scenario of
bench/guest/bench.sh), the evidence of every run: the program's output as
timed-run stamped it and bench-probe's readings (see guest/lib.sh for the
markers). Exits 1 when evidence is missing or broken, so that a broken
benchmark is noticed; it never judges the figures themselves.
"""
import argparse
import binascii
import os
import re
import statistics
import sys

# The board's log reader and linewatch's report line, shared with the board
# checks; bench/run.sh puts tests/board on PYTHONPATH.
from board_log import SECOND, parse_report_line, read_log, span_nanoseconds

TITLES = {"linewatch": "linewatch", "gpiomon": "gpiomon 1.6.3", "gpio_event_mon": "gpio-event-mon",
          "gpio_event_mon_lines": "gpio-event-mon, line-buffered"}
PEERS = [(name, TITLES[name]) for name in ("gpiomon", "gpio_event_mon", "gpio_event_mon_lines")]

GPIOMON = re.compile(r"event: +(RISING|FALLING) EDGE offset: 17 timestamp: \[ *(\d+)\.(\d{9})\]")
EVENT_MON = re.compile(r"GPIO EVENT at (\d+) on line 17 \((\d+)\|(\d+)\) (rising|falling) edge")


class Broken(Exception):
    """The evidence does not allow a figure: the benchmark itself failed."""


def parse_report(text):
    """(kernel timestamp ns, sequence number or None) of a report line, or None."""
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


def reading(lines, start):
    """The key=value figures of the first line that begins with start."""
    return key_values(next((line for line in lines if line.startswith(start)), ""))


class Run:
    """One burst (or the latency run): readings and the reports of its edges."""

    def __init__(self, kept, label):
        stats_text = text_of(kept, label + ".stats")
        lines = stats_text.splitlines()
        self.setup = key_values(" ".join(lines[:2]))
        self.before = reading(lines, "before ")
        self.after = reading(lines, "after ")
        self.peak = reading(lines, "samples=")
        self.fence = reading(lines, "fence ")
        for what, value in (("settings", self.setup), ("readings before", self.before),
                            ("readings after", self.after), ("memory samples", self.peak),
                            ("fence", self.fence)):
            if not value:
                raise Broken(f"{label}: no {what} in {stats_text!r}")
        if self.fence.get("seen") != 1:
            raise Broken(f"{label}: the program's output never showed the fence edges")
        fence_start = self.setup["fence_start"]
        self.reports = []  # (arrival ns, kernel ns, sequence)
        for row in text_of(kept, label + ".run").splitlines():
            stamp, _, rest = row.partition(" ")
            kind, _, text = rest.partition(" ")
            if kind != "|":
                continue
            report = parse_report(text)
            if report and report[0] < fence_start:
                self.reports.append((int(stamp), report[0], report[1]))
        if not self.reports:
            raise Broken(f"{label}: the program reported no edge of the burst")
        self.edges = self.setup["edges"]
        self.cpu_per_edge_us = (self.after["cpu_ns"] - self.before["cpu_ns"]) / len(self.reports) / 1000
        self.syscalls = syscall_counts(kept[label + ".strace"].decode()) if label + ".strace" in kept else None

    def latencies_us(self):
        """Kernel timestamp to arrival at the reader, of each report, sorted."""
        return sorted((arrival - kernel) / 1000 for arrival, kernel, _ in self.reports)

    def first_latency_us(self):
        """The first report's latency, and its ratio to the median of the later ones."""
        arrival, kernel, _ = min(self.reports, key=lambda report: report[1])
        first = (arrival - kernel) / 1000
        later = self.latencies_us()
        later.remove(first)
        return first, first / statistics.median(later) if later else None

    def kernel_numbered(self):
        sequences = [sequence for _, _, sequence in self.reports if sequence is not None]
        return max(sequences) if sequences else None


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


def text_of(kept, label):
    if label not in kept:
        raise Broken(f"no evidence {label!r} came from the board")
    return kept[label].decode("utf-8", "replace")


class Program:
    def __init__(self, kept, config):
        self.config = config
        idle = text_of(kept, "idle.stats").splitlines()
        self.idle_seconds = key_values(idle[0])["seconds"]
        before, after = reading(idle, "before "), reading(idle, "after ")
        if not before.get("threads") or not after.get("threads"):
            raise Broken("the program was not running through the quiet spell")
        self.idle_switches = after["ctxsw"] - before["ctxsw"]
        files = text_of(kept, "idle.files").splitlines()
        self.files = [line.split(" ", 1) for line in files if not line.startswith("total ")]
        self.bytes = int(files[-1].split()[1])
        rollup = text_of(kept, "idle.rollup")
        self.idle_rss = int(re.search(r"\nRss: +(\d+)", rollup).group(1))
        self.idle_anonymous = int(re.search(r"\nAnonymous: +(\d+)", rollup).group(1))
        self.bursts = {}
        for interval in self.config["BURST_INTERVALS"].split():
            self.bursts[int(interval)] = [Run(kept, f"burst-{interval}-{run}")
                                          for run in range(1, int(self.config["BURST_RUNS"]) + 1)]
        self.latency = [Run(kept, f"latency-{run}") for run in range(1, int(self.config["LATENCY_RUNS"]) + 1)]
        self.all_runs = [run for runs in self.bursts.values() for run in runs] + self.latency
        # Runs under strace: their system calls only.
        self.traced = {int(interval): Run(kept, f"syscalls-{interval}")
                       for interval in self.config.get("SYSCALL_INTERVALS", "").split()}

    def peak(self, key):
        return max(run.peak[key] for run in self.all_runs)

    @staticmethod
    def cpu_per_edge_us(runs):
        return statistics.median(run.cpu_per_edge_us for run in runs)

    def latencies_us(self):
        return sorted(latency for run in self.latency for latency in run.latencies_us())


def percentile(sorted_values, share):
    """Nearest-rank percentile."""
    rank = max(1, -(-len(sorted_values) * share // 100))
    return sorted_values[int(rank) - 1]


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
    if isinstance(value, str):
        return value
    return f"{value:,.{digits}f}"


def syscalls_per_edge(run):
    """All calls per edge, and the text of a cell: that figure, then each kind
    of call that came at least once in ten edges, per edge, then how many
    calls the rarer kinds made together. The edges are those reported from
    the traced burst (strace was attached after the edges before it)."""
    edges = sum(1 for _, kernel, _ in run.reports if kernel >= run.setup["toggle_start"])
    if edges == 0:
        raise Broken("no edge of the traced burst was reported")
    recurring = {name: count for name, count in run.syscalls.items() if count * 10 >= edges}
    rare = sum(run.syscalls.values()) - sum(recurring.values())
    parts = [f"{name} {count / edges:.2f}" for name, count in sorted(recurring.items())]
    if rare:
        parts.append(f"{rare} other")
    total = sum(run.syscalls.values()) / edges
    return total, f"{total:.2f} ({', '.join(parts)})"


def loss_cell(runs):
    made = sum(run.edges for run in runs)
    reported = sum(len(run.reports) for run in runs)
    numbered = [run.kernel_numbered() for run in runs]
    if any(count is None for count in numbered):
        return f"{made} / – / {reported}", reported
    numbered = sum(numbered)
    return f"{made} / {numbered} / {reported} (lost {numbered - reported})", reported


# The boards bench/run.sh boots: a title for the table, and what the notes
# say of each.
BOARDS = {
    "arm": ("The 32-bit executable (ARMv6 and later), on the armmp board",
            "Debian's armmp kernel 6.1 under qemu-system-arm (`-M virt -cpu cortex-a15`, one emulated CPU);"
            " gpiomon and its libraries are Debian's armhf packages, gpio-event-mon is built with the"
            " toolchain of the 32-bit executable (arm-linux-gnueabi, ARMv5TE code)"),
    "arm64": ("The aarch64 executable, on the arm64 board",
              "Debian's arm64 kernel 6.1 under qemu-system-aarch64 (`-M virt -cpu cortex-a72`, one emulated"
              " CPU, 4 KiB pages); gpiomon and its libraries are Debian's arm64 packages, gpio-event-mon is"
              " built with the aarch64 toolchain"),
}


def read_board(path):
    """(config, {name: Program}) from one board's console log."""
    scenarios, failures = read_log(path)
    if failures:
        raise Broken("; ".join(failures))
    kept = scenarios.get("in_turn")
    if kept is None:
        raise Broken("the board never started the measurements")
    if "@done" not in kept:
        raise Broken("the measurements did not finish on the board")
    config = dict(re.findall(r"(\w+)=\"?([^\"\n]*)\"?", text_of(kept, "config")))
    programs = {}
    for name in config["PROGRAMS"].split():
        prefix = name + "."
        mine = {label[len(prefix):]: data for label, data in kept.items() if label.startswith(prefix)}
        try:
            programs[name] = Program(mine, config)
        except Broken as error:
            raise Broken(f"{name}: {error}") from None
    for name in ("linewatch",) + tuple(name for name, _ in PEERS):
        if name not in programs:
            raise Broken(f"the board never measured {name}")
    return config, programs


def board_section(config, programs):
    """The Markdown table of one board, and its goals."""
    names = config["PROGRAMS"].split()
    mine = programs["linewatch"]
    columns = [(name, TITLES.get(name, name)) for name in names]
    burst_runs, latency_runs = int(config["BURST_RUNS"]), int(config["LATENCY_RUNS"])
    intervals = sorted(mine.bursts)
    rows = []  # (figure, {program: (text, value)}, runs)

    def add(figure, values, runs, digits=0):
        rows.append((figure, {name: (fmt(value, digits), value) for name, value in values.items()}, runs))

    def add_spread(figure, values, spreads, runs, digits=0):
        """Figures with the lowest and highest of the single runs after them."""
        def text(name, value):
            if len(spreads[name]) < 2:
                return fmt(value, digits)
            return f"{fmt(value, digits)} ({fmt(min(spreads[name]), digits)}–{fmt(max(spreads[name]), digits)})"
        rows.append((figure, {name: (text(name, value), value) for name, value in values.items()}, runs))

    def per_run_cpu(runs):
        return [run.cpu_per_edge_us for run in runs]

    def per_run_latency(program, figure):
        return [figure(run.latencies_us()) for run in program.latency]

    add("Bytes on the board (executable, libraries, loader)", {n: p.bytes for n, p in programs.items()}, "1")
    add("Peak Rss during bursts (KiB)", {n: p.peak("peak_rss_kb") for n, p in programs.items()},
        f"{len(mine.all_runs)} sampled every {config['SAMPLE_MS']} ms")
    add("Peak Pss during bursts (KiB)", {n: p.peak("peak_pss_kb") for n, p in programs.items()},
        f"{len(mine.all_runs)}")
    rows.append(("Rss before the first edge: mapped from files + anonymous (KiB)",
                 {n: (f"{fmt(p.idle_rss)} ({fmt(p.idle_rss - p.idle_anonymous)} + {fmt(p.idle_anonymous)})",
                      p.idle_rss) for n, p in programs.items()}, "1"))
    if all("minflt" in run.before and "minflt" in run.after for p in programs.values() for run in p.all_runs):
        add_spread("Minor page faults up to 0.5 s after taking the line (start-up, all threads)",
                   {n: statistics.median(run.before["minflt"] for run in p.all_runs) for n, p in programs.items()},
                   {n: [run.before["minflt"] for run in p.all_runs] for n, p in programs.items()},
                   f"median (range) of {len(mine.all_runs)}")
        add_spread("Minor page faults from there until the run's edges are reported, the first report included",
                   {n: statistics.median(run.after["minflt"] - run.before["minflt"] for run in p.all_runs)
                    for n, p in programs.items()},
                   {n: [run.after["minflt"] - run.before["minflt"] for run in p.all_runs] for n, p in programs.items()},
                   f"median (range) of {len(mine.all_runs)}")
    for interval in intervals:
        add_spread(f"CPU per edge, burst {interval_text(interval)} (µs, emulated)",
                   {n: p.cpu_per_edge_us(p.bursts[interval]) for n, p in programs.items()},
                   {n: per_run_cpu(p.bursts[interval]) for n, p in programs.items()},
                   f"median (range) of {burst_runs}" if burst_runs > 1 else "1", 1)
    latency_interval = int(config["LATENCY_INTERVAL_US"])
    add_spread(f"CPU per edge, spaced edges {interval_text(latency_interval)} (µs, emulated)",
               {n: p.cpu_per_edge_us(p.latency) for n, p in programs.items()},
               {n: per_run_cpu(p.latency) for n, p in programs.items()},
               f"median (range) of {latency_runs}" if latency_runs > 1 else "1", 1)
    add(f"Context switches in {mine.idle_seconds} s without edges (all threads)",
        {n: p.idle_switches for n, p in programs.items()}, "1")
    for interval in intervals:
        cells = {n: loss_cell(p.bursts[interval]) for n, p in programs.items()}
        rows.append((f"Edges made / numbered by the kernel / reported, burst {interval_text(interval)}",
                     {n: (text, value) for n, (text, value) in cells.items()}, f"sum of {burst_runs}"))
    latency = {n: p.latencies_us() for n, p in programs.items()}
    samples = len(latency["linewatch"])
    pooled = f"{samples} edges pooled (range of the {latency_runs} runs)" if latency_runs > 1 else f"{samples} edges, 1 run"
    add_spread("Latency, kernel timestamp to reader, median (µs, emulated)",
               {n: statistics.median(values) for n, values in latency.items()},
               {n: per_run_latency(p, statistics.median) for n, p in programs.items()},
               pooled)
    add_spread("Latency, kernel timestamp to reader, 99th percentile (µs, emulated)",
               {n: percentile(values, 99) for n, values in latency.items()},
               {n: per_run_latency(p, lambda values: percentile(values, 99)) for n, p in programs.items()},
               pooled)
    firsts = {n: [run.first_latency_us() for run in p.latency] for n, p in programs.items()}
    add_spread("Latency of the first report of a run (µs, emulated)",
               {n: statistics.median(first for first, _ in values) for n, values in firsts.items()},
               {n: [first for first, _ in values] for n, values in firsts.items()},
               f"median (range) of {latency_runs}" if latency_runs > 1 else "1")
    first_ratios = {n: [share for _, share in values if share is not None] for n, values in firsts.items()}
    add_spread("First report's latency ÷ the median of the later ones in its run",
               {n: statistics.median(values) if values else None for n, values in first_ratios.items()},
               first_ratios, f"median (range) of {latency_runs}" if latency_runs > 1 else "1", 1)
    syscalls = {}
    for interval in sorted(mine.traced):
        cells = {n: syscalls_per_edge(p.traced[interval]) for n, p in programs.items() if interval in p.traced}
        syscalls[interval] = cells
        rows.append((f"System calls per edge under strace, {interval_text(interval)}",
                     {n: (text, total) for n, (total, text) in cells.items()},
                     f"1 ({config['SYSCALL_EDGES']} edges)"))

    header = ["Figure"] + [title for _, title in columns] + [f"linewatch ÷ {title}" for _, title in PEERS] + ["Runs"]
    table = ["| " + " | ".join(header) + " |", "|" + "|".join(["---"] + ["---:"] * (len(header) - 2) + ["---"]) + "|"]
    for figure, cells, runs in rows:
        values = [cells.get(name, ("—", None))[0] for name, _ in columns]
        ratios = [ratio(cells.get("linewatch", ("", None))[1], cells.get(name, ("", None))[1]) for name, _ in PEERS]
        table.append("| " + " | ".join([figure] + values + ratios + [runs]) + " |")

    gpiomon, lines_peer = programs["gpiomon"], programs["gpio_event_mon_lines"]
    reported = {interval: sum(len(run.reports) for run in runs) for interval, runs in mine.bursts.items()}
    numbered = {interval: sum(run.kernel_numbered() or 0 for run in runs) for interval, runs in mine.bursts.items()}

    def cpu_at_most(peer):
        return (all(mine.cpu_per_edge_us(mine.bursts[i]) <= peer.cpu_per_edge_us(peer.bursts[i]) for i in intervals)
                and mine.cpu_per_edge_us(mine.latency) <= peer.cpu_per_edge_us(peer.latency))

    def lost(program, interval):
        runs = program.bursts[interval]
        return sum(run.kernel_numbered() or 0 for run in runs) - sum(len(run.reports) for run in runs)

    first_share = statistics.median(first_ratios["linewatch"]) if first_ratios["linewatch"] else None
    goals = [
        ("Footprint ≤ gpiomon's (with its libraries)", mine.bytes <= gpiomon.bytes),
        ("Peak Rss ≤ half of gpiomon's", mine.peak("peak_rss_kb") * 2 <= gpiomon.peak("peak_rss_kb")),
        ("CPU per edge ≤ gpiomon's (every burst and spaced edges)", cpu_at_most(gpiomon)),
        ("CPU per edge ≤ the line-buffered gpio-event-mon's (every burst and spaced edges)", cpu_at_most(lines_peer)),
        ("No context switch while idle", mine.idle_switches == 0),
        ("Two system calls per edge after the first report, spaced and in bursts",
         bool(syscalls) and all(cells["linewatch"][0] <= 2 for cells in syscalls.values())),
        ("No loss between the kernel's queue and standard output",
         all(reported[i] == numbered[i] for i in intervals)),
        (f"In bursts {interval_text(intervals[0])}, no more edges lost than the line-buffered gpio-event-mon",
         lost(mine, intervals[0]) <= lost(lines_peer, intervals[0])),
        ("First report's latency within 2 times the median of the later ones (median of the runs)",
         first_share is not None and first_share <= 2),
        ("Median latency ≤ gpiomon's", statistics.median(latency["linewatch"]) <= statistics.median(latency["gpiomon"])),
        ("99th percentile latency ≤ gpiomon's",
         percentile(latency["linewatch"], 99) <= percentile(latency["gpiomon"], 99)),
    ]
    return "\n".join(table), goals


def host_section(per_line, lines_counted):
    """The Markdown table of a report line's instructions on this machine."""
    render = [("Instructions per report line (TZ=Europe/Berlin)", "all"),
              ("of which the wall-clock text", "wall"),
              ("of which the span text", "span"),
              ("of which the line itself", "line"),
              ("Instructions per report line in 2040, past the zone file's transitions", "all-2040")]
    table = ["| Figure | linewatch | Runs |", "|---|---:|---|"]
    for figure, part in render:
        if part in per_line:
            table.append(f"| {figure} | {fmt(per_line[part])} | 1 ({lines_counted} lines) |")
    return "\n".join(table)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--board", nargs=4, action="append", required=True,
                        metavar=("BOARD", "LOG", "SECONDS", "LOAD"),
                        help="a board (arm or arm64), its console log, how long it ran, and a file of the"
                             " host's load average (1 minute) taken meanwhile, one a line")
    parser.add_argument("--callgrind", required=True)
    parser.add_argument("--mode", default="full")
    parser.add_argument("--markdown", required=True)
    parser.add_argument("--total-seconds", type=int, default=0)
    arguments = parser.parse_args()

    try:
        boards = []
        for board, log, seconds, load in arguments.board:
            if board not in BOARDS:
                raise Broken(f"no board {board}")
            try:
                config, programs = read_board(log)
            except Broken as error:
                raise Broken(f"the {board} board: {error}") from None
            boards.append((board, f"{seconds} s{load_text(load)}", config, programs))
        callgrind = {}
        for row in open(arguments.callgrind).read().split("\n"):
            if row.strip():
                part, count, refs = row.split()
                callgrind.setdefault(part, []).append((int(count), int(refs)))
        per_line = {}
        for part, counts in callgrind.items():
            (low, low_refs), (high, high_refs) = sorted(counts)
            per_line[part] = (high_refs - low_refs) / (high - low)
        if "all" not in per_line:
            raise Broken("no callgrind counts")
        lines_counted = max(count for count, _ in callgrind["all"]) - min(count for count, _ in callgrind["all"])
        sections = [(board, seconds, config, board_section(config, programs))
                    for board, seconds, config, programs in boards]
    except (Broken, OSError, binascii.Error, ValueError, KeyError, StopIteration, AttributeError) as error:
        print(f"bench: the benchmark broke: {error}", file=sys.stderr)
        return 1

    config = boards[0][2]
    latency_interval = int(config["LATENCY_INTERVAL_US"])
    notes = [
        f"Mode: {arguments.mode}. Edges come from writing the pull file of the kernel's gpio-sim; absolute times"
        " are emulated and only context; compare the ratios.",
        *(f"The {board} board: {BOARDS[board][1]}." for board, _, _, _ in boards),
        f"Bursts: {config['BURST_EDGES']} edges each; spaced edges: {config['LATENCY_EDGES']} per run,"
        f" {interval_text(latency_interval)}. Each run starts the program afresh; its CPU time is counted"
        " from 0.5 s after it took the line until it has been idle for 0.3 s, and divided by the edges it reported.",
        "gpiomon runs as `gpiomon -b -B pull-up gpiochip0 17` (version 1 of the kernel's interface, which numbers"
        " no events, so its loss shows only as fewer reports); gpio-event-mon as `gpio-event-mon -n gpiochip0 -o 17`"
        " (built static and stripped from the kernel's tools/gpio, with linewatch's segment alignment; stdio"
        " buffers its output on a pipe, so lines reach a reader in blocks of 4 KiB). The line-buffered"
        " gpio-event-mon is the same source built the same way, with one small file of the benchmark's own linked"
        " in that makes its standard output line-buffered before its main runs: every line then reaches the"
        " reader as it is made, as linewatch's do.",
        "linewatch finds /etc/localtime (Europe/Berlin) on the board and loads it at its first report. The first"
        " report's latency is that of the first of the spaced edges of each run; the ratio divides it by the"
        " median of the run's later ones.",
        "System calls: strace -f -c attached to the running program (all its threads) after two edges have been"
        f" reported (so the first report's one-time work is not counted), over {config.get('SYSCALL_EDGES', '—')}"
        " further edges until it has been idle for 0.3 s, divided by the edges reported; each call that comes at"
        " least once in ten edges is listed per edge, the rest are summed as other. strace slows every call, so"
        " in the bursts more edges queue up per wake-up than without it.",
        "Edges made but not numbered by the kernel were merged by the simulator before the kernel saw them; those"
        " numbered but not reported were dropped from the kernel's queue (16 events) because the program did not"
        " read it in time. In these rows the ratio is that of the edges reported.",
        "Times under emulation move with the host's load: single runs of the same program differ by a third and"
        " more (the ranges in parentheses), so ratios near 1 do not tell the programs apart.",
        "Resident memory counts the program's own pages: on these boards every file lies in memory (the"
        " initramfs), and no other process maps the C library, so gpiomon's Pss equals its Rss here. The kernel"
        " maps a file's pages that are in memory 64 KiB at a time around the one a fault asks for (fault-around),"
        " so an executable's code counts in whole 64 KiB windows wherever it runs any of it; a board that reads"
        " its files from a card does the same once they are cached. Before the first edge, the part mapped from"
        " files is the executables' and libraries' code and constants; the anonymous part is their written data,"
        " heap and stacks.",
        "Host: instructions counted under callgrind on this machine, with the host build of the same code.",
    ]
    ran = "; then ".join(f"the {board} board ran for {seconds}" for board, seconds, _, _ in boards)
    notes.append(f"{ran[0].upper()}{ran[1:]}. The whole benchmark took {arguments.total_seconds} s of wall time.")
    parts = []
    for board, _, _, (table, goals) in sections:
        parts.append(f"### {BOARDS[board][0]}\n\n{table}\n")
    parts.append(f"### A report line on this machine (x86-64)\n\n{host_section(per_line, lines_counted)}\n")
    parts.append("\n".join(f"- {note}" for note in notes) + "\n")
    for board, _, _, (table, goals) in sections:
        parts.append(f"Goals for linewatch on the {board} board:\n\n" +
                     "\n".join(f"- {'met' if met else 'missed'}: {goal}" for goal, met in goals) + "\n")
    markdown = "\n".join(parts)
    with open(arguments.markdown, "w") as out:
        out.write(markdown)
    print(markdown)
    return 0


def load_text(path):
    """What the host's load was while a board ran, from the samples of
    /proc/loadavg's one-minute figure; empty when there are none."""
    try:
        samples = sorted(float(line) for line in open(path) if line.strip())
    except OSError:
        return ""
    if not samples:
        return ""
    return (f", while the host's load average (1 minute, every 10 s) was {statistics.median(samples):.1f} in"
            f" the median and at most {samples[-1]:.1f}, on {os.cpu_count()} processors")


def interval_text(microseconds):
    if microseconds == 0:
        return "as fast as possible"
    if microseconds >= 1000 and microseconds % 1000 == 0:
        return f"{microseconds // 1000} ms apart"
    return f"{microseconds} µs apart"


if __name__ == "__main__":
    sys.exit(main())
