"""Judges of refusals.sh: each refusal is its report on standard output,
nothing on standard error, status 1."""
from judging import expect_line_freed, expect_refusal


def check_line_busy(evidence):
    expect_refusal(evidence, "device or resource busy")
    evidence.expect("line 17 while the other consumer holds it", "used input consumer=other-consumer\n",
                    evidence.text("held"))
    expect_line_freed(evidence)


def check_v1_kernel_line_busy(evidence):
    if evidence.text("gpio_v1") != "absent":
        check_line_busy(evidence)
        return
    expect_refusal(evidence, "invalid argument", hint=True)
    evidence.expect("line 17 while the other consumer holds it", "used input consumer=other-consumer\n",
                    evidence.text("held"))
    expect_line_freed(evidence)


def check_sysfs_text_named_pipe(evidence):
    evidence.require("a named pipe was bound over the sysfs file", "mount_failed" not in evidence.kept)
    expect_refusal(evidence, "not a character device")


CHECKS = {
    "node_missing": lambda e: expect_refusal(e, "lstat /dev/gpiochip0: no such file or directory"),
    "node_symbolic_link": lambda e: expect_refusal(e, "not a character device"),
    "node_regular_file": lambda e: expect_refusal(e, "not a character device"),
    "node_wrong_device_number": lambda e: expect_refusal(e, "not a character device"),
    "sysfs_text_named_pipe": check_sysfs_text_named_pipe,
    "permission_denied": lambda e: expect_refusal(e, "open /dev/gpiochip0: permission denied"),
    "chip_with_17_lines": lambda e: expect_refusal(e, "invalid offset"),
    "line_busy": check_line_busy,
    "request_invalid_argument": lambda e: (expect_refusal(e, "invalid argument", hint=True),
                                           expect_line_freed(e)),
    "chip_info_invalid_argument": lambda e: expect_refusal(e, "invalid argument", hint=True),
    "v1_kernel_chip_with_17_lines": lambda e: expect_refusal(e, "invalid offset"),
    "v1_kernel_line_busy": check_v1_kernel_line_busy,
    "v1_kernel_request_invalid_argument": lambda e: (expect_refusal(e, "invalid argument", hint=True),
                                                     expect_line_freed(e)),
}
