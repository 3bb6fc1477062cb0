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


def check_address_space_limits(evidence):
    """From the roomiest limit down: whole watches, then refusals in words
    (the request's with status 1, an internal failure's with status 2),
    then at most starts that never ran (a signal or launch's own failure,
    with nothing from the program). The roomiest is a watch; a program that
    dies by a signal after a watch was possible has at least one refusal in
    words between; the line is free after each."""
    order = {"watch": 0, "refusal": 1, "no start": 2}
    kinds = []
    for kib in evidence.text("limits").split():
        run = f"limit_{kib}"
        status = int(evidence.text(f"{run}.status") or -1)
        out, err = evidence.text(f"{run}.out"), evidence.text(f"{run}.err")
        if status == 0 and out == "Watching Pin 17...\nexiting...\n" and err == "":
            kind = "watch"
        elif status == 1 and out.startswith("RequestLine returned error: ") and out.count("\n") <= 2 and err == "":
            kind = "refusal"
        elif status == 2 and err.startswith("linewatch: internal failure") and "Watching" not in out:
            kind = "refusal"
        elif (status > 128 or status == 125) and out == "":
            kind = "no start"
        else:
            evidence.failures.append(f"at {kib} KiB: status {status}, output {out!r}, errors {err!r}")
            continue
        evidence.notes.append(f"{kib} KiB: {kind} (status {status})")
        kinds.append((kib, kind))
        expect_line_freed(evidence, f"after_{kib}")
    if not kinds:
        return
    evidence.expect("the roomiest limit", "watch", kinds[0][1])
    for (above, upper), (below, lower) in zip(kinds, kinds[1:]):
        evidence.require(f"a {lower} at {below} KiB after a {upper} at {above} KiB",
                         order[lower] >= order[upper] and not (upper == "watch" and lower == "no start"))


CHECKS = {
    "zone_named_pipe": lambda e: expect_watch_with_edges(e, long_form=True, suffix="Z", seconds=20),
    "sleep_refused": check_sleep_refused,
    "zone_name_leads_to_kernel_log": check_zone_name_leads_to_kernel_log,
    "address_space_of_900_kib": check_address_space_of_900_kib,
    "address_space_limits": check_address_space_limits,
}
