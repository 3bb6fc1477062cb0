"""Judge of watch_v1.sh: the minute with edges through the version-1
interface, in the short form, in UTC."""
from judging import expect_watch_with_edges

CHECKS = {
    "probe_refused_watches_v1": lambda e: expect_watch_with_edges(e, long_form=False, suffix="Z"),
}
