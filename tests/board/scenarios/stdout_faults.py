"""Judges of stdout_faults.sh."""
from console_log import parse_report_line
from judging import cpu_samples, expect_cpu_ticks_at_most, expect_line_freed, expect_run, parse_toggles


def expect_silent_watch(evidence):
    expect_run(evidence, 0)
    expect_line_freed(evidence)


# Clock ticks (1/100 s) the program may use in the two seconds its reader
# waits with the pipe full: one that asked again at once, instead of
# waiting for room, would use nearly all of them.
TICKS_WHILE_READER_WAITS = 5


def expect_every_line_in_order(evidence):
    """Every edge reported once, in order, between the announcement and the
    closing line, and more than the pipe held at once."""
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


def check_slow_reader_on_nonblocking_pipe(evidence):
    expect_every_line_in_order(evidence)
    samples = cpu_samples(evidence, "cpu_while_reader_waits")
    if len(samples) < 2:
        evidence.failures.append(f"the program's CPU time was not read while its reader waited: {samples!r}")
        return
    expect_cpu_ticks_at_most(evidence, samples, TICKS_WHILE_READER_WAITS, "its reader waited")


# write's number on 32-bit ARM and on aarch64, where no other system call
# of the program's has it.
WRITE_CALLS = ("4", "64")


def check_wake_signal_while_write_blocks(evidence):
    """The signals came while a thread of the program was blocked in a
    write, and every line came all the same."""
    calls = evidence.text("system_calls_while_reader_waits")
    evidence.notes.append(f"process {evidence.text('pid')!r}: its threads and their system calls while the"
                          f" reader waited:\n{calls}")
    evidence.require("no thread of the program was blocked in a write when the signals came",
                     any(line.split()[1:2] and line.split()[1] in WRITE_CALLS for line in calls.splitlines()))
    expect_every_line_in_order(evidence)


CHECKS = {
    "stdout_closed": expect_silent_watch,
    "stdout_dev_full": expect_silent_watch,
    "slow_reader_on_nonblocking_pipe": check_slow_reader_on_nonblocking_pipe,
    "wake_signal_while_write_blocks": check_wake_signal_while_write_blocks,
}
