"""Judges of outside_faults.sh."""
from judging import expect_line_freed, expect_one_edge_in_zone, expect_run, expect_watch_with_edges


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


CHECKS = {
    "zone_named_pipe": lambda e: expect_watch_with_edges(e, long_form=True, suffix="Z", seconds=20),
    "sleep_refused": check_sleep_refused,
    "zone_name_leads_to_kernel_log": check_zone_name_leads_to_kernel_log,
}
