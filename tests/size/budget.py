#!/usr/bin/env python3
"""budget.py --strip STRIP --budget BYTES LINEWATCH FLOOR FLOOR_WITH_THREAD

Checks that the stripped static executable is at most BYTES long, the
file that ships, and prints the sizes of all three: the stripped file, and
the bytes of it that the loader maps. The floors, built with the same
options, show how much of it is the C library's.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from elf_segments import load_segments


def mapped_bytes(path):
    """The sum of the file sizes of the ELF file's loadable segments."""
    return sum(segment.filesz for segment in load_segments(path))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--strip", required=True)
    parser.add_argument("--budget", type=int, required=True)
    parser.add_argument("linewatch")
    parser.add_argument("floor")
    parser.add_argument("floor_with_thread")
    args = parser.parse_args()

    sizes = {}
    with tempfile.TemporaryDirectory() as scratch:
        for name in ("linewatch", "floor", "floor_with_thread"):
            copy = os.path.join(scratch, name)
            shutil.copyfile(getattr(args, name), copy)
            subprocess.run([args.strip, copy], check=True)
            sizes[name] = (mapped_bytes(copy), os.path.getsize(copy))

    labels = {"linewatch": "linewatch", "floor": "floor (writes, sleeps)",
              "floor_with_thread": "floor with one thread"}
    print(f"{'':24} {'mapped bytes':>14} {'stripped file':>14}")
    for name, (mapped, file_size) in sizes.items():
        print(f"{labels[name]:24} {mapped:>14,} {file_size:>14,}")
    stripped = sizes["linewatch"][1]
    over_floor = sizes["linewatch"][0] - sizes["floor_with_thread"][0]
    print(f"linewatch stripped: {stripped:,} bytes of {args.budget:,} allowed"
          f" ({over_floor:,} mapped bytes over the floor with one thread)")
    if stripped > args.budget:
        print("over budget: see where the bytes go in a link map (-Wl,-Map=FILE)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
