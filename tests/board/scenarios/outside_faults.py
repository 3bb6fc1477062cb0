"""Judges of outside_faults.sh."""
from judging import expect_line_freed, expect_run, expect_watch_with_edges


def check_sleep_refused(evidence):
    expect_run(evidence, 2, out="Watching Pin 17...\n",
               err="linewatch: internal failure: the watch's sleep: operation not permitted\n")
    expect_line_freed(evidence)


CHECKS = {
    "zone_named_pipe": lambda e: expect_watch_with_edges(e, long_form=True, suffix="Z", seconds=20),
    "sleep_refused": check_sleep_refused,
}
