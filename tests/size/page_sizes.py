#!/usr/bin/env python3
"""page_sizes.py EXECUTABLE...

Checks that each executable loads under kernels with 4, 16 and 64 KiB
pages: the kernel maps a segment from a page boundary of the file to a
page boundary of memory, so a segment's file offset and address must agree
modulo the largest page size. A 4 KiB-aligned writable segment fails on the
Raspberry Pi 5's 16 KiB-page kernel (the program dies before main).
"""
import sys

from elf_segments import load_segments

LARGEST_PAGE = 64 * 1024


def main():
    failed = False
    # An empty argument stands for a tool this build does not make.
    for path in filter(None, sys.argv[1:]):
        mappable = True
        for segment in load_segments(path):
            apart = (segment.vaddr - segment.offset) % LARGEST_PAGE
            if apart:
                print(f"{path}: the segment at file offset {segment.offset:#x} loads at {segment.vaddr:#x},"
                      f" {apart:#x} bytes off a {LARGEST_PAGE // 1024} KiB page (aligned to {segment.align:#x})")
                mappable = False
        failed = failed or not mappable
        if mappable:
            print(f"{path}: every segment maps with 4, 16 and 64 KiB pages")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
