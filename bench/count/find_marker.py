#!/usr/bin/env python3
"""find_marker.py ARCH FILE...: where the marker instruction of
instruction_count.c lies in the executable segments of ELF files (other
files are skipped), as "FILE: N at 0xADDRESS ...", one line per file that
has any. ARCH is arm (A32 "orr r11, r11, r11") or aarch64 (A64
"orr x11, x11, x11"). Every 4-byte aligned word is looked at, so data in a
code segment may show up too; a Thumb-2 stream can never hold the A32 word
as one instruction (its first halfword, 0xb00b, is a 16-bit instruction).
Exits 1 when a file other than those named by --allow holds it."""
import argparse
import struct
import sys

MARKERS = {"arm": 0xE18BB00B, "aarch64": 0xAA0B016B}


def executable_segments(data):
    """(file offset, size, virtual address) of each executable PT_LOAD."""
    if data[:4] != b"\x7fELF":
        return []
    wide = data[4] == 2
    endian = "<" if data[5] == 1 else ">"
    if wide:
        phoff, = struct.unpack_from(endian + "Q", data, 0x20)
        phentsize, phnum = struct.unpack_from(endian + "HH", data, 0x36)
    else:
        phoff, = struct.unpack_from(endian + "I", data, 0x1C)
        phentsize, phnum = struct.unpack_from(endian + "HH", data, 0x2A)
    segments = []
    for index in range(phnum):
        at = phoff + index * phentsize
        if wide:
            kind, flags, offset, vaddr, _, filesz = struct.unpack_from(endian + "IIQQQQ", data, at)
        else:
            kind, offset, vaddr, _, filesz, _, flags = struct.unpack_from(endian + "IIIIIII", data, at)
        if kind == 1 and flags & 1:
            segments.append((offset, filesz, vaddr))
    return segments


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("arch", choices=sorted(MARKERS))
    parser.add_argument("--allow", action="append", default=[], help="a file that may hold the marker")
    parser.add_argument("files", nargs="+")
    arguments = parser.parse_args()
    word = struct.pack("<I", MARKERS[arguments.arch])
    unexpected = False
    for path in arguments.files:
        try:
            data = open(path, "rb").read()
        except OSError:
            continue
        found = []
        for offset, size, vaddr in executable_segments(data):
            start = offset
            while True:
                at = data.find(word, start, offset + size)
                if at < 0:
                    break
                if (at - offset) % 4 == 0:
                    found.append(vaddr + at - offset)
                start = at + 1
        if found:
            print(f"{path}: {len(found)} at " + " ".join(hex(address) for address in found[:8]))
            if path not in arguments.allow:
                unexpected = True
    return 1 if unexpected else 0


if __name__ == "__main__":
    sys.exit(main())
