"""Judge of release_race.sh."""

# The fewest cycles any board's race may ask for: fewer would hardly race.
RACE_CYCLES_FLOOR = 10


def check_release_while_edges_stream(evidence):
    """The race ran for its set time; it must have run at least its minimum
    of cycles, none of them failed, and edges reached the program."""
    summary = dict(field.split("=") for field in evidence.text("summary").split())
    bounds = dict(field.split("=") for field in evidence.text("bounds").split())
    evidence.notes.append(evidence.text("summary"))
    evidence.expect("failed cycles", "0", summary.get("failed"))
    least = bounds.get("min_cycles", "")
    evidence.require(f"at least {RACE_CYCLES_FLOOR} cycles asked for, not {least!r}",
                     least.isdigit() and int(least) >= RACE_CYCLES_FLOOR)
    cycles = summary.get("cycles", "")
    evidence.require(f"only {cycles} cycles ran in {summary.get('seconds')} s, fewer than the {least} asked for",
                     cycles.isdigit() and least.isdigit() and int(cycles) >= int(least))
    evidence.require("no edge was reported: the stream did not reach the program",
                     int(summary.get("reports", 0)) > 0)


CHECKS = {
    "release_while_edges_stream": check_release_while_edges_stream,
}
