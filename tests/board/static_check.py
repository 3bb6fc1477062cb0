#!/usr/bin/env python3
"""static_check.py [BOARD_LIST]: what can be checked of the board's
scenarios without a boot. Every group scenarios/GROUP.sh has its judge
scenarios/GROUP.py, whose CHECKS judge exactly the group's scenarios (as
board/boards.py finds them, and the board's run_group too); and the board
list (default board/boards.list) names kernels that board/prepare.sh
knows, known executables, groups that exist and left-out scenarios of
those groups. Prints each fault; exit status 0 means none."""
import re
import subprocess
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # no caches in the source tree
from judge import HERE, judges  # noqa: E402  (it puts board/ on the path)
from boards import read_boards, scenarios as group_scenarios  # noqa: E402

BOARD = HERE.parent.parent / "board"


def guest_scenarios(group_file):
    """The scenarios the board's run_group (board/guest/lib.sh) runs of the
    group's script: its own command, run here on the files it reads on
    the board."""
    lib = (BOARD / "guest" / "lib.sh").read_text(encoding="utf-8")
    command = re.search(r"^ *for scenario in \$\((.*)\); do$", lib, re.MULTILINE)
    if not command:
        return "no scenarios: its loop 'for scenario in $(...); do' is not in board/guest/lib.sh"
    command = command.group(1).replace("/scenarios/scenario.ere", str(BOARD / "scenario.ere"))
    command = command.replace("/scenarios/group.sh", str(group_file))
    found = subprocess.run(["sh", "-c", command], capture_output=True, text=True, check=False).stdout
    return [name.removeprefix("scenario_") for name in found.split()]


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
        scenarios[group] = group_scenarios(directory / f"{group}.sh")
        if not (directory / f"{group}.py").exists():
            faults.append(f"scenarios/{group}.sh has no judge: write scenarios/{group}.py with its CHECKS")
            continue
        guest = guest_scenarios(directory / f"{group}.sh")
        if guest != scenarios[group]:
            faults.append(f"the board's run_group finds {guest} in scenarios/{group}.sh,"
                          f" board/boards.py {scenarios[group]}")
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
    kernels = subprocess.run(["bash", str(BOARD / "prepare.sh"), "--kernels"], capture_output=True,
                             text=True, check=True).stdout.split()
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
