"""Judge of watch_v2.sh: the minute with edges in the long form, in Berlin's
summer time."""
from judging import expect_watch_with_edges

CHECKS = {
    "full_minute_with_edges": lambda e: expect_watch_with_edges(e, long_form=True, suffix="+02:00"),
}
