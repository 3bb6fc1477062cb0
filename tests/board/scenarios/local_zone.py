"""Judges of local_zone.sh."""
from judging import expect_one_edge_in_zone


def expect_one_edge_this_year(evidence, suffix):
    """As above, in the year the board's clock showed at boot, which must be
    a recent one: before 1996 the slim file's own table would decide."""
    year = evidence.text("this_year")
    evidence.require(f"the board's clock showed the year {year!r} at boot, not a recent one",
                     year.isdigit() and int(year) >= 2025)
    expect_one_edge_in_zone(evidence, suffix, year)


def expect_one_edge_on_january_15(evidence, suffix):
    """As expect_one_edge_in_zone, on 2026-01-15."""
    expect_one_edge_in_zone(evidence, suffix, 2026)


# The offset each scenario's zone file gives on 2026-01-15; "Z" where no
# file may be read.
JANUARY_15 = {
    "tz_unset_reads_etc_localtime": "+05:45",
    "tz_unset_without_etc_localtime": "Z",
    "tz_empty_reads_no_file": "Z",
    "tz_utc_reads_no_file": "Z",
    "name_only_in_second_directory": "+11:00",
    "name_only_in_third_directory": "-02:00",
    "leading_colon_is_part_of_the_name": "Z",
    "absolute_path_is_not_opened": "Z",
}

def check_version_4_file_skipped(evidence):
    """Both headers of the first directory's file say version 4; the second
    directory's file gives the time."""
    first = evidence.kept.get("version_4_file", b"")
    headers = [first[at + 4:at + 5] for at in range(len(first)) if first.startswith(b"TZif", at)]
    evidence.expect("the versions in the headers of the first directory's file", [b"4", b"4"], headers)
    expect_one_edge_on_january_15(evidence, "+13:45")


CHECKS = {
    "berlin_summer_2040": lambda e: expect_one_edge_in_zone(e, "+02:00", 2040),
    "slim_berlin_winter_this_year": lambda e: expect_one_edge_this_year(e, "+01:00"),
    "slim_berlin_summer_this_year": lambda e: expect_one_edge_this_year(e, "+02:00"),
    "version_4_file_skipped": check_version_4_file_skipped,
    **{scenario: (lambda e, suffix=suffix: expect_one_edge_on_january_15(e, suffix))
       for scenario, suffix in JANUARY_15.items()},
}
