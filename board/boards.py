"""The list of boards, boards.list, for Python: read_boards() gives
{board: Board} in the list's order."""
from collections import namedtuple
from pathlib import Path

LIST = Path(__file__).with_name("boards.list")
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
