#!/usr/bin/env bash
# prepare.sh [KERNEL | --all | --kernels]: gets an emulated board's kernel
# ready and prints the directory that holds it; --all prepares every kernel
# side by side and prints "KERNEL DIRECTORY" for each; --kernels prints the
# names of the kernels it knows. KERNEL names one of the kernels Raspberry
# Pi users run, as Debian builds it: one of the table in known_kernels
# below, whose first is the default.
# A sid kernel is whichever version sid's metapackage names when the board
# is prepared: sid moves on, and each version is an entry of its own.
# The directory holds:
#   vmlinuz      the kernel
#   modules/     the simulated chip's module and those it needs (configfs.ko),
#                with load, the order to load them in: Debian's own gpio-sim
#                where the kernel has one, else built here out of tree against
#                the kernel's headers
#   busybox      bookworm's static busybox, the guest's userland: armhf,
#                armel where the CPU is an ARMv6, arm64 under 16 KiB pages
#   board.dtb    the device tree, for the Raspberry Pi Zero
#   board.conf   how to boot it (QEMU, CPU) and which chip it has
#   tools-gpio/  the kernel's own tools/gpio sources (a benchmark peer)
# Other suites' packages come through a private apt configuration
# (private_apt.sh) and are only unpacked, never installed.
#
# Everything is cached outside the clone, under $LINEWATCH_CACHE_DIR
# (default ${XDG_CACHE_HOME:-~/.cache}/linewatch), in board/<key>: the key
# is made of the kernel's name, the exact versions of the packages used and
# the code of this script and private_apt.sh (their lines but comments),
# so a second run on the same machine only checks the cache, and any change
# makes a new entry. An entry is built under another name and renamed when
# whole, so a stale or half-written one is never used.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
project=$(cd "$here/.." && pwd)
# The kernels, one a line: the name, the Debian suite and architecture of
# its package, its flavour (linux-image-FLAVOUR), its series (which decides
# below how its simulator comes about) and its chip (sim: gpio-sim; mockup:
# gpio-mockup; soc: the SoC's own GPIO controller).
known_kernels() {
    grep -v '^[[:space:]]*#' <<'EOF'
# bookworm's 32-bit ARMv7 kernel
armmp-6.1    bookworm armhf armmp     6.1  sim
# trixie's 32-bit ARMv7 kernel
armmp-6.12   trixie   armhf armmp     6.12 sim
# bullseye's 32-bit ARMv7 kernel, which has no gpio-sim
armmp-5.10   bullseye armhf armmp     5.10 mockup
# bookworm's 64-bit kernel, which also runs 32-bit programs
arm64-6.1    bookworm arm64 arm64     6.1  sim
# trixie's 64-bit kernel with 16 KiB pages, as the Raspberry Pi 5's own
# kernel has them; also runs 32-bit programs
arm64-16k    trixie   arm64 arm64-16k 6.12 sim
# bookworm's kernel for the Raspberry Pi 1 and Zero (ARMv6), on QEMU's
# emulated Raspberry Pi Zero: its own GPIO driver, whose chip cannot make
# edges under emulation
rpi-6.1      bookworm armel rpi       6.1  soc
# the same kernel and board with the SoC's GPIO controller left out of the
# device tree, so that the simulated chip is gpiochip0 and an ARMv6 CPU
# sees edges
rpi-6.1-sim  bookworm armel rpi       6.1  sim
# sid's 32-bit ARMv7 kernel, the newest Debian has (7.x and on: no
# version-1 GPIO interface; gpio-sim is its own module)
armmp-sid    sid      armhf armmp     sid  sim
# sid's 64-bit kernel, which also runs 32-bit programs
arm64-sid    sid      arm64 arm64     sid  sim
EOF
}
if [ "${1:-}" = --kernels ]; then
    known_kernels | awk '{ print $1 }'
    exit 0
fi
kernels=$(known_kernels | awk '{ print $1 }')
kernel=${1:-${kernels%%$'\n'*}}
. "$here/../scripts/private_apt.sh"
boards=$LINEWATCH_CACHE_DIR/board
mkdir -p "$boards" "$PRIVATE_APT"

"$project/scripts/install-packages.sh" --for board >&2

if [ "$kernel" = --all ]; then
    logs=$(mktemp -d)
    trap 'rm -rf "$logs"' EXIT
    for name in $kernels; do
        "$0" "$name" > "$logs/$name.out" 2> "$logs/$name.err" &
        echo $! > "$logs/$name.pid"
    done
    failed=0
    for name in $kernels; do
        if wait "$(cat "$logs/$name.pid")"; then
            echo "$name $(cat "$logs/$name.out")"
        else
            echo "prepare.sh: the $name board could not be prepared:" >&2
            cat "$logs/$name.err" >&2
            failed=1
        fi
    done
    exit "$failed"
fi

read -r _ suite arch flavour series chip < <(known_kernels | awk -v kernel="$kernel" '$1 == kernel') ||
    { echo "prepare.sh: unknown kernel $kernel" >&2; exit 2; }
case "$arch" in
    armhf) cross=arm-linux-gnueabihf- kernel_arch=arm qemu="qemu-system-arm -M virt -cpu cortex-a15" ;;
    arm64) cross=aarch64-linux-gnu- kernel_arch=arm64 qemu="qemu-system-aarch64 -M virt -cpu cortex-a72" ;;
    # The Zero's clock events come from the SoC's system timer, which the
    # kernel sets in two steps: it reads the counter, then writes counter +
    # delay to a compare register. A host that stalls QEMU between the two
    # leaves the compare value in the past, and no timer interrupt comes
    # until the 32-bit counter wraps, 71 minutes on: every sleeping task,
    # and so the board, freezes. With -icount, guest time follows the
    # instructions run, so no time passes between the two steps.
    armel) cross=arm-linux-gnueabi- kernel_arch=arm qemu="qemu-system-arm -M raspi0 -icount shift=auto" ;;
esac
# Cortex-A72 has no 16 KiB granule; QEMU's own CPU model has all three
# (its pointer authentication the cheap way to emulate).
[ "$flavour" = arm64-16k ] && qemu="qemu-system-aarch64 -M virt -cpu max,pauth-impdef=on"
# The guest's busybox: bookworm's armhf one, or armel on ARMv6. Its armhf
# build aligns its segments to 4 KiB, which a 16 KiB-page kernel cannot
# map, so that board runs the arm64 one (64 KiB-aligned).
userland=armhf
[ "$arch" = armel ] && userland=armel
[ "$flavour" = arm64-16k ] && userland=arm64
suites="$suite-$arch bookworm-$userland"
[ "$series" = 5.10 ] && suites="$suites bullseye-amd64"  # its kbuild

# Every boot asks for its board. While nothing that decides the key has
# changed (the lists of its suites, fetched less than a day ago, this
# machine's lists and packages, these scripts), the key found last time is
# used again without asking apt, which takes seconds.
remembered=$boards/$kernel.key
code() {  # what these scripts do: a comment changes no board
    grep -hv '^[[:space:]]*#' "$here/prepare.sh" "$here/../scripts/private_apt.sh"
}
signature() {
    { (cd "$PRIVATE_APT" && for dir in $suites; do stat -c '%n %Y' "$dir/updated"; done) 2>/dev/null
      stat -c '%n %Y' /var/lib/apt/lists /var/lib/dpkg/status
      code; } | sha256sum | cut -c1-16
}
fresh() {
    local dir
    for dir in $suites; do
        [ -n "$(find "$PRIVATE_APT/$dir/updated" -mmin -1440 2>/dev/null)" ] || return 1
    done
}
if [ -f "$remembered" ] && fresh; then
    read -r known key < "$remembered"
    if [ "$known" = "$(signature)" ] && [ -f "$boards/$key/ready" ]; then
        echo "$boards/$key"
        exit 0
    fi
fi

# The programs that build modules: this machine's own for 6.1, the newest
# bookworm-security build for 6.12 (trixie's needs a newer C library),
# bullseye's for 5.10; all run here. A sid kernel has its own simulator.
case "$series" in
    6.1)  kbuild_suite=host kbuild=linux-kbuild-6.1 ;;
    6.12) kbuild_suite=bookworm kbuild=$(apt-cache pkgnames linux-kbuild-6.12 | sort -V | tail -n 1) ;;
    5.10) kbuild_suite=bullseye kbuild=linux-kbuild-5.10 ;;
    sid)  kbuild_suite=none kbuild= ;;
    *) echo "prepare.sh: no case for the kernel series $series (the programs that build its modules)" >&2; exit 2 ;;
esac

refresh_lists() {  # refresh_lists [MAX_AGE_MINUTES]: the lists this board reads
    refresh_suite "$suite" "$arch" "$@"
    refresh_suite bookworm "$userland" "$@"  # busybox
    if [ "$kbuild_suite" = bullseye ]; then refresh_suite bullseye amd64 "$@"; fi
}

# What the lists name now: the kernel's package (through the flavour's
# metapackage), the packages it is made of, and the entry their versions
# make (key).
resolve() {
    image=$(suite_apt "$suite" "$arch" apt-cache depends "linux-image-$flavour" |
            awk '/Depends: linux-image-/ { sub(/:.*$/, "", $2); print $2; exit }')
    [ -n "$image" ] || { echo "prepare.sh: $suite's lists name no kernel for linux-image-$flavour" >&2; exit 1; }
    release=${image#linux-image-}          # for example 6.1.0-58-armmp
    abi=${release%-"$flavour"}             # 6.1.0-58
    # From 7.x on the image package holds nothing itself: the kernel is in
    # linux-binary-*, its modules in linux-modules-*, at the image's version.
    parts=$(suite_apt "$suite" "$arch" apt-cache depends "$image" |
            awk '/Depends: linux-(binary|modules)-/ { sub(/:.*$/, "", $2); print $2 }')
    versions="$image=$(candidate "$suite" "$arch" "$image")"
    if [ "$kbuild_suite" != none ]; then
        versions="$versions \
linux-source-$series=$(if [ "$series" = 6.1 ]; then dpkg-query -W -f='${Version}' linux-source-6.1;
                       else candidate "$suite" "$arch" "linux-source-$series"; fi) \
$kbuild=$(if [ "$kbuild_suite" = host ]; then dpkg-query -W -f='${Version}' "$kbuild";
          elif [ "$kbuild_suite" = bookworm ]; then apt-cache policy "$kbuild" | awk '/Candidate:/ { print $2 }';
          else candidate bullseye amd64 "$kbuild"; fi)"
    fi
    versions="$versions busybox-static=$(candidate bookworm "$userland" busybox-static) \
code=$(code | sha256sum | cut -c1-16)"
    key=$(echo "$kernel $versions" | sha256sum | cut -c1-16)
}
prepared() { [ -f "$boards/$key/ready" ]; }
remember() {
    echo "$(signature) $key" > "$remembered.new"
    mv "$remembered.new" "$remembered"
}

refresh_lists
resolve
if ! prepared; then
    # A new entry: its files are fetched right after the lists that name
    # them, since an archive drops the files of versions it has replaced.
    refresh_lists 10
    resolve
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Downloads the resolved packages into $work/debs; they are only unpacked.
fetch() (
    packages=("$image" $parts)
    if [ "$kbuild_suite" != none ]; then
        packages+=("linux-headers-$release" "linux-headers-$abi-common")
        [ "$series" = 6.1 ] || packages+=("linux-source-$series")
    fi
    rm -rf "$work/debs" && mkdir -p "$work/debs" && cd "$work/debs" || exit 1
    suite_download "$suite" "$arch" "${packages[@]}" || exit 1
    suite_download bookworm "$userland" busybox-static || exit 1
    case "$kbuild_suite" in
        bookworm) apt-get download -q "$kbuild" >&2 2>/dev/null || exit 1 ;;
        bullseye) suite_download bullseye amd64 "$kbuild" || exit 1 ;;
    esac
)
if ! prepared && ! fetch; then
    # The archive moved on between the lists and the fetch.
    echo "prepare.sh: a package of the $kernel board has gone from the archive: its lists again, and a second try" >&2
    refresh_lists 0
    resolve
    prepared || fetch || { echo "prepare.sh: the $kernel board's packages could not be fetched" >&2; exit 1; }
fi

cache="$boards/$key"
# One preparation of an entry at a time; others wait for it and use it.
exec 9> "$boards/$key.lock"
flock 9
if [ -f "$cache/ready" ]; then
    remember
    echo "$cache"
    exit 0
fi

echo "Preparing the $kernel board in $cache ($versions)" >&2
started=$(date +%s)
# Built under another name, renamed when whole: a preparation that was cut
# short leaves no entry that looks ready.
final=$cache
cache=$final.partial
rm -rf "$final" "$cache"
mkdir -p "$cache/modules"
finish() {  # the entry is whole: make it the one that is used
    echo "$kernel $versions" > "$cache/versions"
    touch "$cache/ready"
    mv "$cache" "$final"
    remember
    echo "Prepared the $kernel board in $(( $(date +%s) - started )) s" >&2
    echo "$final"
}

for deb in "$work"/debs/*.deb; do dpkg-deb -x "$deb" "$work/root"; done

vmlinuz=$work/root/boot/vmlinuz-$release
[ -f "$vmlinuz" ] || vmlinuz=$work/root/usr/lib/modules/$release/vmlinuz  # 7.x
cp "$vmlinuz" "$cache/vmlinuz"
cp "$work/root/bin/busybox" "$cache/busybox"
if [ "$flavour" = rpi ]; then
    # QEMU's Zero lacks the SoC's AXI bridge registers, which the power
    # domain driver reads and faults on; without them the driver keeps to
    # the watchdog (and power-off), and nothing the GPIO needs is lost.
    cp "$work/root/usr/lib/linux-image-$release/bcm2835-rpi-zero.dtb" "$cache/board.dtb"
    fdtput -t x "$cache/board.dtb" /soc/watchdog@7e100000 reg 7e100000 114
    fdtput -t s "$cache/board.dtb" /soc/watchdog@7e100000 reg-names pm
    qemu="$qemu -dtb $final/board.dtb"
    if [ "$chip" = soc ]; then
        printf 'qemu="%s"\nchip=%s\n' "$qemu" "$chip" > "$cache/board.conf"
        finish
        exit 0
    fi
    # The SoC's GPIO controller stays out, so the simulated chip becomes
    # gpiochip0. It is also the pin controller: the console's UART names
    # its pin settings and would wait for it, so those go too (QEMU's UART
    # needs none). The SD card, I2C, HDMI and LED wait for it in vain,
    # which costs the board nothing.
    fdtput -t s "$cache/board.dtb" /soc/gpio@7e200000 status disabled
    fdtput -d "$cache/board.dtb" /soc/serial@7e201000 pinctrl-0
    fdtput -d "$cache/board.dtb" /soc/serial@7e201000 pinctrl-names
fi
modules="$work/root/lib/modules/$release/kernel"
[ -d "$modules" ] || modules="$work/root/usr/lib/modules/$release/kernel"

# Takes the kernel's module NAME, after the modules it depends on, into
# modules/ and their load order. busybox's insmod takes plain modules only,
# and knows nothing of dependencies.
take_module() {  # take_module NAME
    local file dependency
    grep -qx "$1.ko" "$cache/modules/load" 2>/dev/null && return 0
    # A module's name has "_" where its file's name may have "-".
    file=$(find "$modules" -name '*.ko*' |
           awk -v name="$1" '{ base = $0; sub(/.*\//, "", base); sub(/\.ko(\..*)?$/, "", base); gsub(/-/, "_", base) }
                             base == name && !found { print; found = 1 }')
    [ -n "$file" ] || { echo "prepare.sh: $image has no module $1" >&2; exit 1; }
    case "$file" in
        *.xz) xz -dc "$file" ;;
        *.zst) zstd -qdc "$file" ;;
        *.gz) gzip -dc "$file" ;;
        *) cat "$file" ;;
    esac > "$work/$1.ko"
    "${cross}objcopy" -O binary -j .modinfo "$work/$1.ko" "$work/$1.modinfo"
    for dependency in $(tr '\0' '\n' < "$work/$1.modinfo" | sed -n 's/^depends=//p' | tr , ' '); do
        take_module "$dependency"
    done
    cp "$work/$1.ko" "$cache/modules/"
    echo "$1.ko" >> "$cache/modules/load"
}

if [ "$kbuild_suite" = none ]; then
    take_module gpio_sim
    printf 'qemu="%s"\nchip=%s\n' "$qemu" "$chip" > "$cache/board.conf"
    finish
    exit 0
fi
if [ "$chip" = sim ]; then take_module configfs; fi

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
if [ "$kernel_arch" = arm ] && [ "$chip" = sim ]; then
    # modpost built for this machine rejects the device-tree table in a
    # 32-bit cross build; chips made through configfs do not need it.
    grep -q '^MODULE_DEVICE_TABLE(of,' "$build/$driver.c"
    sed -i '/^MODULE_DEVICE_TABLE(of,/d' "$build/$driver.c"
fi
printf 'obj-m := %s.o\n%s-y := %s.o irq_sim.o\n' "$module" "$module" "$driver" > "$build/Kbuild"
# The kernel may have been built with a newer gcc than this machine has;
# the module is built with the cross compiler that is here. Of the options
# the kernel's gcc was found to take, this one is gcc 14's: without it the
# build aligns functions with -falign-functions, the older way. The
# module's type information for BPF (made by pahole) is left out too; the
# kernel loads a module without it.
sed -i -e '/^CONFIG_CC_HAS_MIN_FUNCTION_ALIGNMENT=/d' -e '/^CONFIG_DEBUG_INFO_BTF_MODULES=/d' \
    "$headers/include/config/auto.conf"
make -s ARCH="$kernel_arch" CROSS_COMPILE="$cross" CC="${cross}gcc" -C "$headers" M="$build" modules >&2
cp "$build/$module.ko" "$cache/modules/"
# gpio-mockup takes its chip's size when loaded: the scenarios load it.
if [ "$chip" = sim ]; then echo "$module.ko" >> "$cache/modules/load"; fi

cp -r "$work/$top/tools/gpio" "$cache/tools-gpio"
cat > "$cache/board.conf" <<EOF
qemu="$qemu"
chip=$chip
EOF
finish
