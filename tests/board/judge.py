#!/usr/bin/env python3
"""judge.py LOG GROUP SCENARIO: judges one scenario of the emulated board.

The board's console log (see board/guest/lib.sh) carries, for each
scenario, the evidence the guest kept: the program's output and status,
what the kernel said about the line, the simulated button's log. The
group's judge (scenarios/GROUP.py, its CHECKS) checks the scenario's
evidence; on a failure this prints what was expected, what came, and all
the evidence. Exit status 0 means the scenario passed.
"""
import binascii
import runpy
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.dont_write_bytecode = True  # no caches in the source tree
sys.path[:0] = [str(HERE), str(HERE.parent.parent / "board")]

from console_log import read_log  # noqa: E402
from judging import Evidence  # noqa: E402


def judges(group):
    """The CHECKS of the group's judge, scenarios/GROUP.py: {scenario:
    check(evidence)}."""
    return runpy.run_path(str(HERE / "scenarios" / f"{group}.py"))["CHECKS"]


def main():
    if len(sys.argv) != 4:
        print(__doc__.splitlines()[0])
        return 2
    log, group, scenario = sys.argv[1:]
    try:
        scenarios, stops = read_log(log)
        kept = scenarios.get(scenario)
    except (OSError, binascii.Error) as error:
        print(f"cannot read the board's log {log}: {error}")
        return 1
    if kept is None:
        print(f"the board never started scenario {scenario!r}; see {log}")
        return 1
    evidence = Evidence(kept)
    if "@done" not in kept:
        evidence.failures.append("the scenario did not finish on the board"
                                 + "".join(f"\n  {stop[4:]}" for stop in stops if stop.startswith("@@@ stopped")))
    if "hung" in kept:
        evidence.failures.append(f"a program hung: {evidence.text('hung')}")
    if "board_not_reset" in kept:
        evidence.failures.append("the board could not be put back before the scenario, so it did not run: "
                                 + evidence.text("board_not_reset").strip())
    check = judges(group).get(scenario)
    if check is None:
        evidence.failures.append(f"scenarios/{group}.py has no check for scenario {scenario!r}")
    else:
        check(evidence)
    for note in evidence.notes:
        print(note)
    if not evidence.failures:
        print(f"{scenario}: passed")
        return 0
    print(f"{scenario}: FAILED")
    with open(log, "rb") as console:
        for line in console:
            if line.startswith(b"@@@ order"):
                print(f"the group ran in an order of its own ({line[4:].decode('utf-8', 'replace').strip()});"
                      " BOARD_SHUFFLE_SEED=<seed> repeats it")
    for failure in evidence.failures:
        print("- " + failure)
    print("Evidence from the board:")
    for label, content in kept.items():
        if not label.startswith("@"):
            print(f"--- {label}\n{content.decode('utf-8', 'replace')}")
    return 1


if __name__ == "__main__":
    sys.exit(main())
