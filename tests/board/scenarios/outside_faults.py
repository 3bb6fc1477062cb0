"""Judges of outside_faults.sh."""
from judging import (expect_line_freed, expect_one_edge_in_zone, expect_run, expect_watch_with_edges,
                     parse_timed_run)


def check_sleep_refused(evidence):
    expect_run(evidence, 2, out="Watching Pin 17...\n",
               err="linewatch: internal failure: the watch's sleep: operation not permitted\n")
    expect_line_freed(evidence)



def check_zone_name_leads_to_kernel_log(evidence):
    """The edge's time in UTC, as with any unreadable zone, and the kernel
    log's message left for its reader."""
    expect_one_edge_in_zone(evidence, "Z")
    evidence.expect("marks left in the kernel's log for its reader", "1\n",
                    evidence.text("marks_left_in_kernel_log"))


def check_address_space_of_900_kib(evidence):
    """A whole watch with the button's edges; or a refusal in words, the
    request's with status 1 or an internal failure's with status 2, and the
    line free. Never an end by a signal."""
    run = parse_timed_run(evidence)
    if run.end == ("exit", "0"):
        evidence.notes.append("the program watched under the limit")
        expect_watch_with_edges(evidence, long_form=True, suffix="Z", seconds=20)
        return
    evidence.notes.append(f"the program ended under the limit by {run.end}")
    texts = [line for _, line in run.lines]
    err = evidence.text("run.err")
    if run.end == ("exit", "1"):
        evidence.require(f"status 1 without a refusal: {texts!r}",
                         texts[:1] and texts[0].startswith("RequestLine returned error: "))
        evidence.expect("standard error (run.err)", "", err)
    elif run.end == ("exit", "2"):
        evidence.require(f"status 2 without an internal failure's report: {err!r}",
                         err.startswith("linewatch: internal failure"))
    else:
        evidence.failures.append(f"the program ended by {run.end}, not by a watch or a refusal")
    expect_line_freed(evidence)


CHECKS = {
    "zone_named_pipe": lambda e: expect_watch_with_edges(e, long_form=True, suffix="Z", seconds=20),
    "sleep_refused": check_sleep_refused,
    "zone_name_leads_to_kernel_log": check_zone_name_leads_to_kernel_log,
    "address_space_of_900_kib": check_address_space_of_900_kib,
}
