#!/usr/bin/env bash
# Gets the emulated board ready and prints the directory that holds it:
#   vmlinuz        Debian's 32-bit ARM (armmp) kernel
#   modules/       configfs.ko from that kernel, and gpiosim.ko: the kernel's
#                  GPIO simulator, which Debian does not build, built here
#                  out of tree against the kernel's headers
#   busybox        the static ARM busybox for the guest's userland
#   tools-gpio/    the kernel's own tools/gpio sources (a benchmark peer)
# Everything is cached under .cache/board/<key>, the key made of the package
# versions and this script, so a second run only checks the cache.
set -euo pipefail
project=$(cd "$(dirname "$0")/../.." && pwd)
script="$project/tests/board/prepare.sh"

# One preparation at a time: boots started side by side all call this.
mkdir -p "$project/.cache/board"
exec 9> "$project/.cache/board/lock"
flock 9

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

if ! dpkg --print-foreign-architectures | grep -qx armhf; then
    echo "Adding the armhf architecture" >&2
    "${as_root[@]}" dpkg --add-architecture armhf
    "${as_root[@]}" apt-get update -q >&2
fi
"$project/scripts/install-packages.sh" qemu-system-arm gcc-arm-linux-gnueabihf g++-arm-linux-gnueabihf \
    linux-kbuild-6.1 linux-source-6.1 cpio xz-utils make tzdata python3 >&2

# The kernel the armmp meta-package points at, and the versions that make the key.
candidate() { apt-cache policy "$1" | awk '/Candidate:/ { print $2 }'; }
armmp_image() {
    apt-cache depends linux-image-armmp:armhf | awk '/Depends: linux-image-/ { sub(/:armhf$/, "", $2); print $2; exit }'
}
image=$(armmp_image)
if [ -z "$image" ] || [ "$(candidate "$image:armhf")" = "(none)" ]; then
    # A stale package list: fetch it once and ask again.
    "${as_root[@]}" apt-get update -q >&2
    image=$(armmp_image)
fi
release=${image#linux-image-}          # for example 6.1.0-58-armmp
abi=${release%-armmp}                  # 6.1.0-58
versions="$image=$(candidate "$image:armhf") \
linux-source-6.1=$(dpkg-query -W -f='${Version}' linux-source-6.1) \
linux-kbuild-6.1=$(dpkg-query -W -f='${Version}' linux-kbuild-6.1) \
busybox-static=$(candidate busybox-static:armhf) \
script=$(sha256sum "$script" | cut -c1-16)"
key=$(echo "$versions" | sha256sum | cut -c1-16)
cache="$project/.cache/board/$key"
if [ -f "$cache/ready" ]; then
    echo "$cache"
    exit 0
fi

echo "Preparing the board in $cache ($versions)" >&2
rm -rf "$cache"
mkdir -p "$cache/modules"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Packages that are only unpacked, never installed on this machine.
(cd "$work" && apt-get download -q "$image:armhf" "linux-headers-$release:armhf" \
    "linux-headers-$abi-common" busybox-static:armhf >&2 2>/dev/null)
for deb in "$work"/*.deb; do dpkg-deb -x "$deb" "$work/root"; done
cp "$work/root/boot/vmlinuz-$release" "$cache/vmlinuz"
cp "$work/root/lib/modules/$release/kernel/fs/configfs/configfs.ko" "$cache/modules/"
cp "$work/root/bin/busybox" "$cache/busybox"

# The headers, pointed at where they were unpacked and at this machine's
# own kbuild programs (the package's links assume an installed layout).
headers="$work/root/usr/src/linux-headers-$release"
sed -i "s|/usr/src/|$work/root/usr/src/|" "$headers/Makefile"
for dir in "$headers" "$work/root/usr/src/linux-headers-$abi-common"; do
    ln -sfn /usr/lib/linux-kbuild-6.1/scripts "$dir/scripts"
    ln -sfn /usr/lib/linux-kbuild-6.1/tools "$dir/tools"
done

# The simulator and the interrupt simulator it needs, as one module.
tar -xJf /usr/src/linux-source-6.1.tar.xz -C "$work" \
    linux-source-6.1/drivers/gpio/gpio-sim.c linux-source-6.1/drivers/gpio/gpiolib.h \
    linux-source-6.1/kernel/irq/irq_sim.c linux-source-6.1/tools/gpio
module="$work/gpiosim"
mkdir -p "$module"
cp "$work/linux-source-6.1/drivers/gpio/gpio-sim.c" "$work/linux-source-6.1/drivers/gpio/gpiolib.h" \
   "$work/linux-source-6.1/kernel/irq/irq_sim.c" "$module/"
# irq_to_desc is not exported to modules; generic_handle_irq is the
# exported way to the same handler.
sed -i 's/handle_simple_irq(irq_to_desc(irqnum));/generic_handle_irq(irqnum);/' "$module/irq_sim.c"
# modpost built for this machine rejects the device-tree table in a cross
# build; chips made through configfs do not need it.
grep -q '^MODULE_DEVICE_TABLE(of,' "$module/gpio-sim.c"
sed -i '/^MODULE_DEVICE_TABLE(of,/d' "$module/gpio-sim.c"
# Both edits must have found their line: a changed source fails here,
# not later with a puzzling build or load error.
grep -q 'generic_handle_irq(irqnum);' "$module/irq_sim.c"
printf 'obj-m := gpiosim.o\ngpiosim-y := gpio-sim.o irq_sim.o\n' > "$module/Kbuild"
make -s ARCH=arm CROSS_COMPILE=arm-linux-gnueabihf- -C "$headers" M="$module" modules >&2
cp "$module/gpiosim.ko" "$cache/modules/"

cp -r "$work/linux-source-6.1/tools/gpio" "$cache/tools-gpio"
echo "$versions" > "$cache/versions"
touch "$cache/ready"
echo "$cache"
