"""Judge of watch_v1.sh: the minute with edges through the version-1
interface, in the short form, in UTC; or, on a kernel without that
interface, the refusal with the kernel's EINVAL and its hint, the line
left free."""
from judging import expect_line_freed, expect_refusal, expect_watch_with_edges


def check_probe_refused(evidence):
    if evidence.text("gpio_v1") == "absent":
        expect_refusal(evidence, "invalid argument", hint=True)
        expect_line_freed(evidence)
    else:
        expect_watch_with_edges(evidence, long_form=False, suffix="Z")


CHECKS = {
    "probe_refused": check_probe_refused,
}
