#!/usr/bin/env bash
# peers.sh DIR: puts gpiomon from Debian's gpiod 1.6.3 for armhf, with the
# shared libraries it links and the dynamic loader, under DIR as they lie on
# a Debian board (DIR/usr/bin/gpiomon, DIR/lib/..., DIR/usr/lib/...), and
# beside it Debian's strace, which counts the programs' system calls. The
# packages come from bookworm for armhf through the board's private apt,
# and are only downloaded and unpacked, never installed here; a second run
# finds them in DIR/debs.
set -euo pipefail
. "$(dirname "$0")/../tests/board/private_apt.sh"
mkdir -p "$1"
dir=$(cd "$1" && pwd)
version=1.6.3
mkdir -p "$dir/debs"
cd "$dir/debs"
if ! ls gpiod_"$version"*_armhf.deb libgpiod2_"$version"*_armhf.deb libc6_*_armhf.deb strace_*_armhf.deb \
        > /dev/null 2>&1; then
    rm -f ./*.deb
    refresh_suite bookworm armhf
    suite_download bookworm armhf gpiod libgpiod2 libc6 strace || true
fi
for package in gpiod libgpiod2; do
    if ! ls "${package}_$version"*_armhf.deb > /dev/null 2>&1; then
        echo "peers.sh: Debian offers no $package $version for armhf; found: $(ls)" >&2
        exit 1
    fi
done
if ! ls strace_*_armhf.deb > /dev/null 2>&1; then
    echo "peers.sh: Debian offers no strace for armhf; found: $(ls)" >&2
    exit 1
fi
rm -rf "$dir/unpacked" "$dir/root"
for deb in ./*.deb; do dpkg-deb -x "$deb" "$dir/unpacked"; done

# Only what gpiomon and strace load: the executables, libgpiod, the C
# library and the loader (its path is the one in the executables' PT_INTERP).
root=$dir/root
mkdir -p "$root/usr/bin" "$root/usr/lib/arm-linux-gnueabihf" "$root/lib/arm-linux-gnueabihf"
cp -a "$dir/unpacked/usr/bin/gpiomon" "$dir/unpacked/usr/bin/strace" "$root/usr/bin/"
cp -a "$dir/unpacked/usr/lib/arm-linux-gnueabihf"/libgpiod.so.2* "$root/usr/lib/arm-linux-gnueabihf/"
cp -a "$dir/unpacked/lib/arm-linux-gnueabihf/libc.so.6" "$dir/unpacked/lib/arm-linux-gnueabihf/ld-linux-armhf.so.3" \
      "$root/lib/arm-linux-gnueabihf/"
cp -a "$dir/unpacked/lib/ld-linux-armhf.so.3" "$root/lib/"
rm -rf "$dir/unpacked"
