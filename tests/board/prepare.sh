#!/usr/bin/env bash
# prepare.sh [KERNEL]: gets an emulated board's kernel ready and prints the
# directory that holds it. KERNEL names one of the kernels Raspberry Pi
# users run, as Debian builds it for QEMU's virt board:
#   armmp-6.1    bookworm's 32-bit ARMv7 kernel (the default)
#   armmp-6.12   trixie's 32-bit ARMv7 kernel
#   armmp-5.10   bullseye's 32-bit ARMv7 kernel, which has no gpio-sim: its
#                simulated chip is gpio-mockup
#   arm64-6.1    bookworm's 64-bit kernel, which also runs 32-bit programs
#   rpi-6.1      bookworm's kernel for the Raspberry Pi 1 and Zero (ARMv6),
#                on QEMU's emulated Raspberry Pi Zero: its own GPIO driver,
#                whose chip cannot make edges under emulation
# The directory holds:
#   vmlinuz      the kernel
#   modules/     the simulated chip's module, built here out of tree against
#                the kernel's headers (Debian builds neither simulator), and
#                configfs.ko where the simulator needs it
#   busybox      bookworm's static 32-bit ARM busybox, the guest's userland
#                (armhf, or armel where the CPU is an ARMv6)
#   board.dtb    the device tree, for the Raspberry Pi Zero
#   board.conf   how to boot it (QEMU, CPU) and which chip it has
#   tools-gpio/  the kernel's own tools/gpio sources (a benchmark peer)
# Other suites' packages come through a private apt configuration under
# .cache/board/apt and are only unpacked, never installed. Everything is
# cached under .cache/board/<key>, the key made of the package versions
# and this script, so a second run only checks the cache.
set -euo pipefail
project=$(cd "$(dirname "$0")/../.." && pwd)
script="$project/tests/board/prepare.sh"
kernel=${1:-armmp-6.1}

case "$kernel" in
    armmp-6.1)  suite=bookworm arch=armhf flavour=armmp series=6.1  chip=sim ;;
    armmp-6.12) suite=trixie   arch=armhf flavour=armmp series=6.12 chip=sim ;;
    armmp-5.10) suite=bullseye arch=armhf flavour=armmp series=5.10 chip=mockup ;;
    arm64-6.1)  suite=bookworm arch=arm64 flavour=arm64 series=6.1  chip=sim ;;
    rpi-6.1)    suite=bookworm arch=armel flavour=rpi   series=6.1  chip=soc ;;
    *) echo "prepare.sh: unknown kernel $kernel" >&2; exit 2 ;;
esac
case "$arch" in
    armhf) cross=arm-linux-gnueabihf- kernel_arch=arm qemu="qemu-system-arm -M virt -cpu cortex-a15" ;;
    arm64) cross=aarch64-linux-gnu- kernel_arch=arm64 qemu="qemu-system-aarch64 -M virt -cpu cortex-a72" ;;
    armel) qemu="qemu-system-arm -M raspi0" ;;
esac
userland=armhf
[ "$arch" = armel ] && userland=armel

# One preparation at a time: boots started side by side all call this.
mkdir -p "$project/.cache/board"
exec 9> "$project/.cache/board/lock"
flock 9

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
# The benchmark's gpiomon peer comes from this machine's own armhf packages.
if ! dpkg --print-foreign-architectures | grep -qx armhf; then
    echo "Adding the armhf architecture" >&2
    "${as_root[@]}" dpkg --add-architecture armhf
    "${as_root[@]}" apt-get update -q >&2
fi
"$project/scripts/install-packages.sh" qemu-system-arm gcc-arm-linux-gnueabihf g++-arm-linux-gnueabihf \
    gcc-aarch64-linux-gnu linux-kbuild-6.1 linux-source-6.1 cpio xz-utils make bc device-tree-compiler \
    tzdata python3 >&2

# A private apt for one suite: the machine's own archive addresses and
# keyring, its own lists and cache, this machine's sources left alone.
suite_apt() {  # suite_apt SUITE ARCH COMMAND [ARG]...
    local suite=$1 arch=$2 command=$3
    shift 3
    local dir="$project/.cache/board/apt/$suite-$arch"
    "$command" -q -o Dir::Etc::SourceList="$dir/sources.list" -o Dir::Etc::SourceParts=/dev/null \
        -o Dir::State::Lists="$dir/lists" -o Dir::Cache="$dir/cache" -o Dir::State::status=/dev/null \
        -o APT::Architectures::="$arch" -o APT::Architecture="$arch" "$@"
}
# The archive addresses this machine uses for Debian and its security updates.
archive_uri() {  # archive_uri CODENAME
    apt-get indextargets --format '$(CODENAME) $(REPO_URI)' | awk -v name="$1" '$1 == name { print $2; exit }'
}
refresh_suite() {  # refresh_suite SUITE ARCH: fetches its lists once a day
    local suite=$1 arch=$2
    local dir="$project/.cache/board/apt/$suite-$arch"
    local stamp="$dir/updated"
    [ -f "$stamp" ] && [ -n "$(find "$stamp" -mmin -1440)" ] && return 0
    local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    local main security
    main=$(archive_uri bookworm)
    security=$(archive_uri bookworm-security)
    mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial"
    {
        echo "deb [signed-by=$keyring] $main $suite main"
        # bullseye's security archive has no armhf index.
        [ "$suite" = bullseye ] || echo "deb [signed-by=$keyring] $security $suite-security main"
    } > "$dir/sources.list"
    suite_apt "$suite" "$arch" apt-get update >&2
    touch "$stamp"
}
candidate() {  # candidate SUITE ARCH PACKAGE
    suite_apt "$1" "$2" apt-cache policy "$3" | awk '/Candidate:/ { print $2; exit }'
}

refresh_suite "$suite" "$arch"
refresh_suite bookworm "$userland"  # busybox
image=$(suite_apt "$suite" "$arch" apt-cache depends "linux-image-$flavour" |
        awk '/Depends: linux-image-/ { sub(/:.*$/, "", $2); print $2; exit }')
release=${image#linux-image-}          # for example 6.1.0-58-armmp
abi=${release%-"$flavour"}             # 6.1.0-58
# The programs that build modules: this machine's own for 6.1, the newest
# bookworm-security build for 6.12 (trixie's needs a newer C library),
# bullseye's for 5.10; all run here.
case "$series" in
    6.1)  kbuild_suite=host kbuild=linux-kbuild-6.1 ;;
    6.12) kbuild_suite=bookworm kbuild=$(apt-cache pkgnames linux-kbuild-6.12 | sort -V | tail -n 1) ;;
    5.10) kbuild_suite=bullseye kbuild=linux-kbuild-5.10 ;;
esac
[ "$kbuild_suite" = bullseye ] && refresh_suite bullseye amd64
versions="$image=$(candidate "$suite" "$arch" "$image") \
linux-source-$series=$(if [ "$series" = 6.1 ]; then dpkg-query -W -f='${Version}' linux-source-6.1;
                       else candidate "$suite" "$arch" "linux-source-$series"; fi) \
$kbuild=$(if [ "$kbuild_suite" = host ]; then dpkg-query -W -f='${Version}' "$kbuild";
          elif [ "$kbuild_suite" = bookworm ]; then apt-cache policy "$kbuild" | awk '/Candidate:/ { print $2 }';
          else candidate bullseye amd64 "$kbuild"; fi) \
busybox-static=$(candidate bookworm "$userland" busybox-static) \
script=$(sha256sum "$script" | cut -c1-16)"
key=$(echo "$kernel $versions" | sha256sum | cut -c1-16)
cache="$project/.cache/board/$key"
if [ -f "$cache/ready" ]; then
    echo "$cache"
    exit 0
fi

echo "Preparing the $kernel board in $cache ($versions)" >&2
rm -rf "$cache"
mkdir -p "$cache/modules"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Packages that are only unpacked, never installed on this machine.
download() {  # download SUITE ARCH PACKAGE...
    local suite=$1 arch=$2
    shift 2
    (cd "$work" && suite_apt "$suite" "$arch" apt-get download "$@" >&2 2>/dev/null)
}
download "$suite" "$arch" "$image" "linux-headers-$release" "linux-headers-$abi-common"
download bookworm "$userland" busybox-static
if [ "$chip" = soc ]; then
    for deb in "$work"/*.deb; do dpkg-deb -x "$deb" "$work/root"; done
    cp "$work/root/boot/vmlinuz-$release" "$cache/vmlinuz"
    cp "$work/root/bin/busybox" "$cache/busybox"
    # QEMU's Zero lacks the SoC's AXI bridge registers, which the power
    # domain driver reads and faults on; without them the driver keeps to
    # the watchdog (and power-off), and nothing the GPIO needs is lost.
    cp "$work/root/usr/lib/linux-image-$release/bcm2835-rpi-zero.dtb" "$cache/board.dtb"
    fdtput -t x "$cache/board.dtb" /soc/watchdog@7e100000 reg 7e100000 114
    fdtput -t s "$cache/board.dtb" /soc/watchdog@7e100000 reg-names pm
    printf 'qemu="%s -dtb %s"\nchip=%s\n' "$qemu" "$cache/board.dtb" "$chip" > "$cache/board.conf"
    echo "$kernel $versions" > "$cache/versions"
    touch "$cache/ready"
    echo "$cache"
    exit 0
fi
if [ "$series" != 6.1 ]; then
    download "$suite" "$arch" "linux-source-$series"
fi
case "$kbuild_suite" in
    bookworm) (cd "$work" && apt-get download -q "$kbuild" >&2 2>/dev/null) ;;
    bullseye) download bullseye amd64 "$kbuild" ;;
esac
for deb in "$work"/*.deb; do dpkg-deb -x "$deb" "$work/root"; done

cp "$work/root/boot/vmlinuz-$release" "$cache/vmlinuz"
cp "$work/root/bin/busybox" "$cache/busybox"
modules="$work/root/lib/modules/$release/kernel"
[ -d "$modules" ] || modules="$work/root/usr/lib/modules/$release/kernel"
if [ "$chip" = sim ]; then
    # busybox's insmod takes plain modules only.
    configfs=$(find "$modules/fs/configfs" -name 'configfs.ko*')
    case "$configfs" in
        *.xz) xz -dc "$configfs" > "$cache/modules/configfs.ko" ;;
        *) cp "$configfs" "$cache/modules/configfs.ko" ;;
    esac
fi

# The headers, pointed at where they were unpacked and at the kbuild
# programs (the package's links assume an installed layout).
kbuild_dir=/usr/lib/$kbuild
[ "$kbuild_suite" = host ] || kbuild_dir="$work/root/usr/lib/$kbuild"
headers="$work/root/usr/src/linux-headers-$release"
sed -i "s|/usr/src/|$work/root/usr/src/|" "$headers/Makefile"
for dir in "$headers" "$work/root/usr/src/linux-headers-$abi-common"; do
    ln -sfn "$kbuild_dir/scripts" "$dir/scripts"
    ln -sfn "$kbuild_dir/tools" "$dir/tools"
done

# The simulator's sources, and the interrupt simulator it needs, which
# these kernels do not build in, as one module.
tarball=/usr/src/linux-source-$series.tar.xz
[ "$series" = 6.1 ] || tarball="$work/root/usr/src/linux-source-$series.tar.xz"
top=linux-source-$series
case "$chip" in
    sim) driver=gpio-sim module=gpiosim ;;
    mockup) driver=gpio-mockup module=gpiomockup ;;
esac
tar -xJf "$tarball" -C "$work" "$top/drivers/gpio/$driver.c" "$top/drivers/gpio/gpiolib.h" \
    "$top/kernel/irq/irq_sim.c" "$top/tools/gpio"
build="$work/$module"
mkdir -p "$build"
cp "$work/$top/drivers/gpio/$driver.c" "$work/$top/drivers/gpio/gpiolib.h" "$work/$top/kernel/irq/irq_sim.c" "$build/"
# irq_to_desc is not exported to modules; generic_handle_irq is the
# exported way to the same handler. The edit must find its line: a changed
# source fails here, not later with a puzzling build or load error.
grep -q 'handle_simple_irq(irq_to_desc(irqnum));' "$build/irq_sim.c"
sed -i 's/handle_simple_irq(irq_to_desc(irqnum));/generic_handle_irq(irqnum);/' "$build/irq_sim.c"
if [ "$arch" = armhf ] && [ "$chip" = sim ]; then
    # modpost built for this machine rejects the device-tree table in a
    # 32-bit cross build; chips made through configfs do not need it.
    grep -q '^MODULE_DEVICE_TABLE(of,' "$build/$driver.c"
    sed -i '/^MODULE_DEVICE_TABLE(of,/d' "$build/$driver.c"
fi
printf 'obj-m := %s.o\n%s-y := %s.o irq_sim.o\n' "$module" "$module" "$driver" > "$build/Kbuild"
# The kernel may have been built with a newer gcc than this machine has;
# the module is built with the cross compiler that is here.
make -s ARCH="$kernel_arch" CROSS_COMPILE="$cross" CC="${cross}gcc" -C "$headers" M="$build" modules >&2
cp "$build/$module.ko" "$cache/modules/"

cp -r "$work/$top/tools/gpio" "$cache/tools-gpio"
cat > "$cache/board.conf" <<EOF
qemu="$qemu"
chip=$chip
EOF
echo "$kernel $versions" > "$cache/versions"
touch "$cache/ready"
echo "$cache"
