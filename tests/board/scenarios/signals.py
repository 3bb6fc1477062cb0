"""Judges of signals.sh: death by the signal after the announcement alone,
and the line freed; the program's own wake signal from outside, which
changes nothing."""
from judging import expect_line_freed, expect_run, expect_watch_with_edges


def expect_death(evidence, signal):
    expect_run(evidence, 128 + signal, out="Watching Pin 17...\n")
    expect_line_freed(evidence)


def check_inherited_ignores(evidence):
    evidence.expect("alive after SIGINT, which its parent ignored", "yes",
                    evidence.text("alive_after_sigint"))
    expect_death(evidence, 15)


CHECKS = {
    "interrupt_during_watch": lambda e: expect_death(e, 2),
    "inherited_ignores": check_inherited_ignores,
    "reader_gone_with_sigpipe_ignored": lambda e: expect_death(e, 13),
    # Every edge reported, the watch its full span.
    "wake_signal_from_outside_during_sleep": lambda e: expect_watch_with_edges(e, True, "Z", seconds=20),
    "wake_signal_from_outside_during_read": lambda e: expect_watch_with_edges(e, True, "Z", seconds=20),
}
