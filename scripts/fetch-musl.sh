#!/usr/bin/env bash
# scripts/fetch-musl.sh ARCH: the C library the shipped ARM executables link,
# Debian bookworm's musl-dev for ARCH (armel: every 32-bit ARM board from
# ARMv6 on; arm64; amd64: this machine, whose kernel runs the tests that an
# emulator cannot), fetched through the private apt and unpacked into the
# cache, never installed. Prints the root it is unpacked in, which holds
# Debian's layout (usr/include/TRIPLET, usr/lib/TRIPLET) and
# kernel/{linux,asm,asm-generic}: links to the cross compiler's kernel
# headers, the only headers of that tree a musl build may see.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/private_apt.sh"

arch=${1:-}
case $arch in
    armel) cross=arm-linux-gnueabi ;;
    arm64) cross=aarch64-linux-gnu ;;
    amd64) cross=x86_64-linux-gnu ;;
    *) echo "usage: scripts/fetch-musl.sh armel|arm64|amd64" >&2; exit 2 ;;
esac
# A cross compiler's kernel headers are in a tree of their own; this
# machine's are in /usr/include, their asm directory under the triplet's.
kernel_headers=/usr/$cross/include
linux=$kernel_headers/linux asm=$kernel_headers/asm asm_generic=$kernel_headers/asm-generic
if [ "$arch" = amd64 ]; then
    linux=/usr/include/linux asm=/usr/include/$cross/asm asm_generic=/usr/include/asm-generic
fi
[ -f "$linux/gpio.h" ] || {
    echo "fetch-musl.sh: no kernel headers in $linux (scripts/install-packages.sh --for build installs them)" >&2
    exit 1
}

refresh_suite bookworm "$arch"
version=$(candidate bookworm "$arch" musl-dev)
[ -n "$version" ] || { echo "fetch-musl.sh: bookworm's lists name no musl-dev for $arch" >&2; exit 1; }
root=$LINEWATCH_CACHE_DIR/musl/$arch-$version
if [ ! -f "$root/ready" ]; then
    mkdir -p "$LINEWATCH_CACHE_DIR/musl"
    work=$(mktemp -d "$LINEWATCH_CACHE_DIR/musl/.unpack.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    (cd "$work" && suite_download bookworm "$arch" "musl-dev=$version")
    mkdir "$work/root"
    dpkg-deb -x "$work"/musl-dev_*.deb "$work/root"
    mkdir "$work/root/kernel"
    ln -s "$linux" "$work/root/kernel/linux"
    ln -s "$asm" "$work/root/kernel/asm"
    ln -s "$asm_generic" "$work/root/kernel/asm-generic"
    echo "$version" > "$work/root/ready"
    # Builds side by side may unpack the same version: the first one in
    # keeps its tree.
    mv -T "$work/root" "$root" 2>/dev/null || [ -f "$root/ready" ]
fi
echo "$root"
