#!/usr/bin/env python3
"""static_check.py [BOARD_LIST]: what can be checked of the board's
scenarios without a boot. Every group scenarios/GROUP.sh has its judge
scenarios/GROUP.py, whose CHECKS judge exactly the group's scenarios (its
scenario_NAME functions); and the board list (default board/boards.list)
names known kernels and executables, groups that exist and left-out
scenarios of those groups. Prints each fault; exit status 0 means none."""
import re
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # no caches in the source tree
from judge import HERE, judges  # noqa: E402  (it puts board/ on the path)
from boards import read_boards  # noqa: E402

SCENARIO = re.compile(r"^scenario_([a-z0-9_]+)\(\)", re.MULTILINE)
BOARD = HERE.parent.parent / "board"


def scenario_faults(scenarios):
    """Faults of the pairs of files in scenarios/; fills SCENARIOS with
    {group: [scenario]}."""
    faults = []
    directory = HERE / "scenarios"
    shells = {path.stem for path in directory.glob("*.sh")}
    for group in sorted(shells | {path.stem for path in directory.glob("*.py")}):
        if group not in shells:
            faults.append(f"scenarios/{group}.py judges no group: there is no scenarios/{group}.sh")
            continue
        scenarios[group] = SCENARIO.findall((directory / f"{group}.sh").read_text(encoding="utf-8"))
        if not (directory / f"{group}.py").exists():
            faults.append(f"scenarios/{group}.sh has no judge: write scenarios/{group}.py with its CHECKS")
            continue
        checks = judges(group)
        for scenario in scenarios[group]:
            if scenario not in checks:
                faults.append(f"scenario {scenario!r} of scenarios/{group}.sh has no check in scenarios/{group}.py")
        for scenario in checks:
            if scenario not in scenarios[group]:
                faults.append(f"scenarios/{group}.py checks {scenario!r}, which scenarios/{group}.sh does not run")
    return faults


def board_faults(board_list, scenarios):
    try:
        boards = read_boards(board_list)
    except ValueError as error:
        return [str(error)]
    faults = []
    kernels = re.search(r'^kernels="([^"]*)"', (BOARD / "prepare.sh").read_text(encoding="utf-8"), re.MULTILINE)
    kernels = kernels.group(1).split() if kernels else []
    for board in boards.values():
        where = f"{board_list.name}:{board.line} ({board.name})"
        if board.kernel not in kernels:
            faults.append(f"{where}: prepare.sh knows no kernel {board.kernel!r}")
        if board.executable not in ("arm", "arm64"):
            faults.append(f"{where}: executable {board.executable!r} is neither arm nor arm64")
        for group in board.groups:
            if group not in scenarios:
                faults.append(f"{where}: no group scenarios/{group}.sh")
        run = {scenario for group in board.groups for scenario in scenarios.get(group, [])}
        for scenario in board.left_out:
            if scenario not in run:
                faults.append(f"{where}: left-out scenario {scenario!r} is in none of the board's groups")
        for setting in board.settings:
            if not re.fullmatch(r"[A-Z_][A-Z0-9_]*=\S*", setting):
                faults.append(f"{where}: setting {setting!r} is not NAME=VALUE")
    return faults


def main():
    board_list = Path(sys.argv[1]) if len(sys.argv) > 1 else BOARD / "boards.list"
    scenarios = {}
    faults = scenario_faults(scenarios) + board_faults(board_list, scenarios)
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"every scenario has its judge and every judge its scenario; {board_list} names what exists")
    return 0


if __name__ == "__main__":
    sys.exit(main())
