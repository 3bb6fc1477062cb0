"""Judge of chip_removal.sh."""
from console_log import SECOND, parse_report_line
from judging import (cpu_samples, expect_cpu_ticks_at_most, expect_line_freed, expect_run,
                     expect_watch_with_edges, parse_timed_run)

# Clock ticks (1/100 s) the program may use while it sleeps out its watch
# after the chip was removed: a program that spun on the lost line would
# use nearly all of them.
TICKS_AFTER_REMOVAL = 5


def expect_report_then_death(evidence, run, signal):
    """The announcement, one report of a falling edge, then death by the
    signal; the evidence is kept as the run RUN."""
    expect_run(evidence, 128 + signal, run=run)
    lines = evidence.text(f"{run}.out").splitlines()
    evidence.expect(f"{run}.out: number of lines", 2, len(lines))
    if len(lines) != 2:
        return
    evidence.expect(f"{run}.out: first line", "Watching Pin 17...", lines[0])
    fields = parse_report_line(lines[1])
    evidence.expect(f"{run}.out: sequence numbers and edge of {lines[1]!r}", ("1", "1", "falling"),
                    fields and (fields.sequence, fields.line_sequence, fields.edge))


def check_chip_removed_mid_watch(evidence):
    """The watch around the chip's removal ends as any other (the chip is
    gone, so line 17 is not asked about afterwards); the program slept
    after the removal; the removal completed; and a new chip serves a new
    watch where the kernel names it gpiochip0 again."""
    expect_watch_with_edges(evidence, long_form=True, suffix="Z", seconds=20, line_freed=False)
    run = parse_timed_run(evidence)
    removal = parse_timed_run(evidence, "removal")
    evidence.notes.append(f"removal: {evidence.text('removal_command')}")
    evidence.expect("how the removal ended", ("exit", "0"), removal.end)
    evidence.expect("what the removal printed", ["removed"], [line for _, line in removal.lines])
    if len(run.lines) >= 2 and removal.start is not None:
        announced, closing = run.lines[0][0], run.lines[-1][0]
        evidence.require("the removal began only after the watch had ended", removal.start < closing)
        completed = (f"completed {(removal.lines[0][0] - announced) / SECOND:.3f} s after it"
                     if removal.lines else "never completed")
        evidence.notes.append(f"the removal began {(removal.start - announced) / SECOND:.3f} s after"
                              f" \"Watching Pin 17...\" and {completed}; \"exiting...\" came"
                              f" {(closing - announced) / SECOND:.3f} s after it")

    # (uptime in hundredths of a second, CPU ticks), read while the watch
    # surely lasted: up to 20 s after timed-run started the program.
    samples = cpu_samples(evidence, "cpu")
    if not samples:
        evidence.failures.append("the removal began when the watch might have ended: no CPU time was read")
    else:
        expect_cpu_ticks_at_most(evidence, samples, TICKS_AFTER_REMOVAL, "after the removal began")
        ended = samples[-1][0]
        if run.start is not None:
            evidence.require(f"a CPU time was read at {ended / 100:.2f} s of uptime, when the watch might have"
                             f" ended", (ended + 1) * SECOND // 100 <= run.start + 20 * SECOND)

    chip = evidence.text("new_chip")
    evidence.require("no chip could be made after the removal", chip.startswith("gpiochip"))
    if chip != "gpiochip0":
        evidence.notes.append(f"the chip made after the removal is {chip!r}: no new watch on gpiochip0")
        return
    expect_report_then_death(evidence, "new", 2)
    evidence.require(f"line 17 of the new chip while watched: {evidence.text('new_held')!r}",
                     evidence.text("new_held").startswith(
                         "used input bias-pull-up edge-rising edge-falling consumer=linewatch-"))
    expect_line_freed(evidence, "new_after")


CHECKS = {
    "chip_removed_mid_watch": check_chip_removed_mid_watch,
}
