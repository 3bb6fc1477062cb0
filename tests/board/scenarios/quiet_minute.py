"""Judge of quiet_minute.sh: the minute keeps its length while the wall
clock moves."""
from judging import (expect_line_freed, expect_line_held_by, expect_watch_span,
                     parse_timed_run)


def check_clock_moved_during_quiet_minute(evidence):
    run = parse_timed_run(evidence)
    evidence.expect("how the program ended", ("exit", "0"), run.end)
    evidence.expect("the lines", ["Watching Pin 17...", "exiting..."], [line for _, line in run.lines])
    evidence.expect("standard error (run.err)", "", evidence.text("run.err"))
    if len(run.lines) == 2:
        expect_watch_span(evidence, run, 60)
    expect_line_held_by(evidence, run.pid)
    expect_line_freed(evidence)


CHECKS = {
    "clock_moved_during_quiet_minute": check_clock_moved_during_quiet_minute,
}
