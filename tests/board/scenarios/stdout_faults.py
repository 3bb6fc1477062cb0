"""Judges of stdout_faults.sh."""
from console_log import parse_report_line
from judging import expect_line_freed, expect_run, parse_toggles


def expect_silent_watch(evidence):
    expect_run(evidence, 0)
    expect_line_freed(evidence)


def check_slow_reader_on_nonblocking_pipe(evidence):
    expect_run(evidence, 0)
    out = evidence.text("run.out")
    toggles = parse_toggles(evidence)
    evidence.require(f"the program wrote {len(out.encode())} bytes, no more than the pipe holds",
                     len(out.encode()) > 4096)
    expected = [("Watching Pin 17...",)] + [
        (str(n), str(n), edge) for n, (edge, _, _) in enumerate(toggles, start=1)] + [("exiting...",)]
    actual = []
    for line in out.splitlines():
        fields = parse_report_line(line)
        long_form = fields and fields.sequence is not None
        actual.append((fields.sequence, fields.line_sequence, fields.edge) if long_form else (line,))
    evidence.expect("the lines (sequence numbers and edges of the reports)", expected, actual)
    expect_line_freed(evidence)


CHECKS = {
    "stdout_closed": expect_silent_watch,
    "stdout_dev_full": expect_silent_watch,
    "slow_reader_on_nonblocking_pipe": check_slow_reader_on_nonblocking_pipe,
}
