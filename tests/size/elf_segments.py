"""The loadable segments of an ELF file, read from its program headers."""
import struct
from typing import NamedTuple


class Segment(NamedTuple):
    offset: int
    vaddr: int
    filesz: int
    align: int


def load_segments(path):
    """The file's PT_LOAD entries, 32- or 64-bit, either byte order."""
    with open(path, "rb") as elf:
        data = elf.read()
    if data[:4] != b"\x7fELF":
        raise ValueError(f"{path} is not an ELF file")
    wide = data[4] == 2
    order = "<" if data[5] == 1 else ">"
    if wide:
        phoff, = struct.unpack_from(order + "Q", data, 0x20)
        phentsize, phnum = struct.unpack_from(order + "HH", data, 0x36)
        layout = order + "IIQQQQQQ"  # type, flags, offset, vaddr, paddr, filesz, memsz, align
    else:
        phoff, = struct.unpack_from(order + "I", data, 0x1C)
        phentsize, phnum = struct.unpack_from(order + "HH", data, 0x2A)
        layout = order + "IIIIIIII"  # type, offset, vaddr, paddr, filesz, memsz, flags, align
    segments = []
    for index in range(phnum):
        fields = struct.unpack_from(layout, data, phoff + index * phentsize)
        if fields[0] != 1:  # PT_LOAD
            continue
        if wide:
            _, _, offset, vaddr, _, filesz, _, align = fields
        else:
            _, offset, vaddr, _, filesz, _, _, align = fields
        segments.append(Segment(offset, vaddr, filesz, align))
    return segments
