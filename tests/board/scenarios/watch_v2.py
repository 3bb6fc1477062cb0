"""Judge of watch_v2.sh: the minute with edges in the long form, in Berlin's
summer time; and the resident memory after a burst."""
import re

from judging import expect_run, expect_watch_with_edges

# What a small board gives the program, at most, by the kernel's page size
# in KiB: what the boards measured, and two pages more. With 4 KiB pages 68
# to 76 KiB; with 16 KiB pages each of the program's mappings holds whole
# 16 KiB pages, 112 to 144 KiB. A glibc executable fails by far.
RESIDENT_KIB_AT_MOST = {4: 84, 16: 176}


def check_resident_memory_after_a_burst(evidence):
    """At most RESIDENT_KIB_AT_MOST KiB resident after the burst (for the
    board's page size), and the program ended by SIGTERM with reports and
    nothing on standard error."""
    expect_run(evidence, 128 + 15)
    lines = evidence.text("run.out").splitlines()
    evidence.require(f"no edge report came: {lines[:2]!r}", len(lines) >= 2 and lines[0] == "Watching Pin 17...")
    match = re.fullmatch(r"Rss:\s+(\d+) kB\n", evidence.text("rss"))
    if not match:
        evidence.failures.append(f"no resident memory read: {evidence.text('rss')!r}")
        return
    page = re.fullmatch(r"KernelPageSize:\s+(\d+) kB\n", evidence.text("page"))
    if not page or int(page.group(1)) not in RESIDENT_KIB_AT_MOST:
        evidence.failures.append(f"no page size with a limit: {evidence.text('page')!r}")
        return
    resident, limit = int(match.group(1)), RESIDENT_KIB_AT_MOST[int(page.group(1))]
    evidence.notes.append(f"resident memory after the burst: {resident} KiB, in {page.group(1)} KiB pages")
    evidence.require(f"{resident} KiB resident after the burst, more than {limit} KiB",
                     resident <= limit)


CHECKS = {
    "full_minute_with_edges": lambda e: expect_watch_with_edges(e, long_form=True, suffix="+02:00"),
    "resident_memory_after_a_burst": check_resident_memory_after_a_burst,
}
