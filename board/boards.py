#!/usr/bin/env python3
"""The list of boards, boards.list, and the scenarios of a group: the one
reader of both. From Python, read_boards() gives {board: Board} in the
list's order and scenarios(GROUP_FILE) a group's scenarios. From elsewhere:

  boards.py shell BOARD        the board's fields as shell assignments, for
                               eval: board_kernel, board_executable,
                               board_groups and board_left_out (words apart
                               by spaces) and board_settings (NAME=VALUE
                               words); exit status 2 for a board not listed
  boards.py cmake SCENARIOS    for CMake's execute_process: a line per group
                               of each board, "BOARD KERNEL EXECUTABLE GROUP
                               SCENARIO...", the scenarios those of
                               SCENARIOS/GROUP.sh that the board runs

Either takes --list PATH first to read another list than boards.list.
Faults of the list (a short line, a board listed twice) end it with status
1 and the fault."""
import re
import shlex
import sys
from collections import namedtuple
from pathlib import Path

LIST = Path(__file__).with_name("boards.list")
# What makes a line of a group's script a scenario: the start of the
# definition of a function scenario_NAME. An extended regular expression,
# which the board's run_group (guest/lib.sh) reads too.
SCENARIO = Path(__file__).with_name("scenario.ere").read_text(encoding="utf-8").strip()
# groups and left_out are lists; settings a list of NAME=VALUE words; line
# the line's number in the file.
Board = namedtuple("Board", "name kernel executable groups left_out settings line")


def read_boards(path=LIST):
    """The boards of the list at PATH; raises ValueError on a line of fewer
    than five fields."""
    boards = {}
    for number, text in enumerate(Path(path).read_text(encoding="utf-8").splitlines(), start=1):
        if not text.strip() or text.lstrip().startswith("#"):
            continue
        fields = text.split()
        if len(fields) < 5:
            raise ValueError(f"{path}:{number}: fewer than five fields (board kernel executable groups left-out)")
        name, kernel, executable, groups, left_out, *settings = fields
        if name in boards:
            raise ValueError(f"{path}:{number}: board {name} is listed twice")
        boards[name] = Board(name, kernel, executable, groups.split(","),
                             [] if left_out == "-" else left_out.split(","), settings, number)
    return boards


def scenarios(group_file):
    """The names of the scenarios of the group's script, in its order:
    each scenario_NAME that the pattern of scenario.ere finds, as NAME."""
    text = Path(group_file).read_text(encoding="utf-8")
    return [re.sub(r"^scenario_|\(\)$", "", match.group(0))
            for match in re.finditer(SCENARIO, text, re.MULTILINE)]


def shell(board):
    words = {"kernel": board.kernel, "executable": board.executable, "groups": " ".join(board.groups),
             "left_out": " ".join(board.left_out), "settings": " ".join(board.settings)}
    return "".join(f"board_{name}={shlex.quote(value)}\n" for name, value in words.items())


def cmake(boards, directory):
    lines = []
    for board in boards.values():
        for group in board.groups:
            run = [name for name in scenarios(Path(directory) / f"{group}.sh") if name not in board.left_out]
            lines.append(" ".join([board.name, board.kernel, board.executable, group, *run]))
    return "".join(line + "\n" for line in lines)


def main(arguments):
    path = LIST
    if arguments[:1] == ["--list"] and len(arguments) > 1:
        path, arguments = Path(arguments[1]), arguments[2:]
    if len(arguments) != 2 or arguments[0] not in ("shell", "cmake"):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    try:
        boards = read_boards(path)
        if arguments[0] == "cmake":
            sys.stdout.write(cmake(boards, arguments[1]))
            return 0
    except (OSError, ValueError) as error:
        print(f"boards.py: {error}", file=sys.stderr)
        return 1
    board = boards.get(arguments[1])
    if board is None:
        print(f"boards.py: no board {arguments[1]} in {path}", file=sys.stderr)
        return 2
    sys.stdout.write(shell(board))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
