# Requests the kernel or the node refuse: each ends with its report and
# status 1, and leaves the line free.

scenario_node_missing() {
    mv /dev/gpiochip0 /dev/gpiochip0.real
    keep_run run linewatch
    mv /dev/gpiochip0.real /dev/gpiochip0
}

scenario_node_symbolic_link() {
    mv /dev/gpiochip0 /dev/gpiochip0.real
    ln -s gpiochip0.real /dev/gpiochip0
    keep_run run linewatch
    rm /dev/gpiochip0
    mv /dev/gpiochip0.real /dev/gpiochip0
}

scenario_node_regular_file() {
    mv /dev/gpiochip0 /dev/gpiochip0.real
    : > /dev/gpiochip0
    keep_run run linewatch
    rm /dev/gpiochip0
    mv /dev/gpiochip0.real /dev/gpiochip0
}

# A character device, but not the one sysfs names as gpiochip0.
scenario_node_wrong_device_number() {
    local number major minor
    number=$(cat /sys/bus/gpio/devices/gpiochip0/dev)
    major=${number%:*}
    minor=${number#*:}
    mv /dev/gpiochip0 /dev/gpiochip0.real
    mknod /dev/gpiochip0 c "$major" $((minor + 1))
    keep_text sysfs_dev "$number"
    keep_run run linewatch
    rm /dev/gpiochip0
    mv /dev/gpiochip0.real /dev/gpiochip0
}

# A made-up /sys (a container's) whose dev file is a named pipe with no
# writer: the check reads nothing from it and refuses at once. The run is
# killed if it hangs, so the board goes on.
scenario_sysfs_text_named_pipe() {
    local dev=/sys/bus/gpio/devices/gpiochip0/dev
    mkfifo /tmp/sysfs-fifo
    mount -o bind /tmp/sysfs-fifo "$dev" || keep_text mount_failed "$?"
    keep_run run timeout -s KILL 60 linewatch
    umount "$dev"
    rm /tmp/sysfs-fifo
}

scenario_permission_denied() {
    chmod 600 /dev/gpiochip0
    keep_run run launch --user 1000:1000 -- linewatch
}

# Any line request that reached the kernel would fail with error 131
# ("state not recoverable") instead of the expected report.
scenario_chip_with_17_lines() {
    make_chip 17
    keep_run run launch --refuse v2-get-line=131 --refuse v1-get-line-event=131 -- linewatch
    make_chip 32
}

# Another consumer holds line 17, once its request is whole: the line
# shows as used while the request is still being made, its consumer not
# yet named.
start_holder() {
    hold-line 17 other-consumer > /tmp/holder 2>&1 &
    HOLDER=$!
    wait_until grep -qx held /tmp/holder
}

scenario_line_busy() {
    start_holder
    keep_line_held held
    keep_run run linewatch
    kill "$HOLDER"
    wait "$HOLDER"
    keep_line_info after
}

# As a kernel without pull-up support answers.
scenario_request_invalid_argument() {
    keep_run run launch --refuse v2-get-line=22 -- linewatch
    keep_line_info after
}

# A bare EINVAL from an earlier step gets the hint too.
scenario_chip_info_invalid_argument() {
    keep_run run launch --refuse chip-info=22 -- linewatch
}

# A kernel before 5.10 answers the version-2 probe with EINVAL, as it
# answers every request it does not know. The refusal that follows is that
# step's own: only its own bare EINVAL gets the hint, never the probe's.
scenario_v1_kernel_chip_with_17_lines() {
    make_chip 17
    keep_run run launch --refuse v2-line-info=22 --refuse v1-get-line-event=131 -- linewatch
    make_chip 32
}

# A kernel built without the version-1 interface (GPIO_V1=absent) refuses
# that request with EINVAL whatever holds the line.
scenario_v1_kernel_line_busy() {
    keep_text gpio_v1 "${GPIO_V1:-present}"
    start_holder
    keep_line_held held
    keep_run run launch --refuse v2-line-info=22 -- linewatch
    kill "$HOLDER"
    wait "$HOLDER"
    keep_line_info after
}

scenario_v1_kernel_request_invalid_argument() {
    keep_run run launch --refuse v2-line-info=22 --refuse v1-get-line-event=22 -- linewatch
    keep_line_info after
}
