"""What the emulated board sends back over its console (see guest/lib.sh),
and the texts of linewatch's that the host reads: its report line and the
span text in it."""
import base64
import gzip
import re
from collections import namedtuple
from decimal import Decimal
from pathlib import Path

SECOND = 1_000_000_000
# One whole report line, long or short form, as an extended regular
# expression that the board's awk reads too.
REPORT_LINE = re.compile(Path(__file__).with_name("report_line.ere").read_text(encoding="utf-8").strip())
ReportLine = namedtuple("ReportLine", "sequence line_sequence edge wall span")
SPAN = re.compile(r"(-)?(?:(\d+)h)?(?:(\d+)m)?(\d+)(?:\.(\d*[1-9]))?(ns|µs|ms|s)")


def read_log(path):
    """({scenario: {label: bytes}}, ["@@@ failed ..." and "@@@ stopped ..."
    lines]) from the console log; boot.sh adds the stopped line when the
    board had to be stopped. Evidence kept under a label ending in ".gz" is decompressed and
    filed without that ending; a finished scenario has the label "@done"."""
    scenarios, scenario, label, chunks, failures = {}, None, None, [], []
    with open(path, "rb") as log:
        for raw in log:
            line = raw.decode("utf-8", "replace").strip()
            if line.startswith("@@@ scenario "):
                scenario = scenarios.setdefault(line.split(" ", 2)[2], {})
            elif line.startswith("@@@ keep ") and scenario is not None:
                label, chunks = line.split(" ", 2)[2], []
            elif line == "@@@ end" and label is not None:
                data = base64.b64decode("".join(chunks))
                if label.endswith(".gz"):
                    data, label = gzip.decompress(data), label[:-3]
                scenario[label] = data
                label = None
            elif line.startswith("@@@ done ") and scenario is not None:
                scenario["@done"] = b""
            elif line.startswith(("@@@ failed", "@@@ stopped")):
                failures.append(line)
            elif label is not None and re.fullmatch(r"[A-Za-z0-9+/=]+", line):
                # Kernel messages may come between the lines; they are not base64.
                chunks.append(line)
    return scenarios, failures


def span_nanoseconds(text):
    """The count of nanoseconds a span text ("1m2.5s", "3.2µs") stands for,
    or None for anything else."""
    match = SPAN.fullmatch(text)
    if not match:
        return None
    sign, hours, minutes, whole, fraction, unit = match.groups()
    value = Decimal(whole + ("." + fraction if fraction else ""))
    scale = {"ns": 1, "µs": 1000, "ms": 1_000_000, "s": SECOND}[unit]
    total = value * scale + (int(hours or 0) * 3600 + int(minutes or 0) * 60) * SECOND
    if total != int(total):
        return None
    return -int(total) if sign else int(total)


def parse_report_line(text):
    """The fields of a report line (sequence numbers None in the short form),
    or None for anything else."""
    match = REPORT_LINE.search(text)
    if not match:
        return None
    _, sequence, line_sequence, edge, wall, _, _, span, _ = match.groups()
    return ReportLine(sequence, line_sequence, edge.strip(), wall, span)
