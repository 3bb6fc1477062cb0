#!/usr/bin/env bash
# peers.sh DIR ARCH: puts gpiomon from Debian's gpiod (the version below) for ARCH (armhf
# or arm64), with the shared libraries it links and the dynamic loader,
# under DIR as they lie on a Debian board (DIR/root/usr/bin/gpiomon,
# DIR/root/lib/..., DIR/root/usr/lib/...), and beside it Debian's strace
# for ARCH, which counts the programs' system calls. The packages come from
# bookworm through the board's private apt, and are only downloaded and
# unpacked, never installed here; a second run finds them in DIR/debs.
# peers.sh --version prints that version.
set -euo pipefail
# The version of gpiod the bench compares with: bookworm's.
version=1.6.3
[ "${1:-}" != --version ] || { echo "$version"; exit 0; }
. "$(dirname "$0")/../scripts/private_apt.sh"
[ $# -eq 2 ] || { echo "usage: peers.sh DIR armhf|arm64" >&2; exit 2; }
mkdir -p "$1"
dir=$(cd "$1" && pwd)
arch=$2
case $arch in
    armhf) triplet=arm-linux-gnueabihf ;;
    arm64) triplet=aarch64-linux-gnu ;;
    *) echo "peers.sh: no peers for $arch" >&2; exit 2 ;;
esac
mkdir -p "$dir/debs"
cd "$dir/debs"
if ! ls gpiod_"$version"*_"$arch".deb libgpiod2_"$version"*_"$arch".deb libc6_*_"$arch".deb \
        strace_*_"$arch".deb > /dev/null 2>&1; then
    rm -f ./*.deb
    refresh_suite bookworm "$arch"
    suite_download bookworm "$arch" gpiod libgpiod2 libc6 strace || true
fi
for package in gpiod libgpiod2; do
    if ! ls "${package}_$version"*_"$arch".deb > /dev/null 2>&1; then
        echo "peers.sh: Debian offers no $package $version for $arch; found: $(ls)" >&2
        exit 1
    fi
done
if ! ls strace_*_"$arch".deb > /dev/null 2>&1; then
    echo "peers.sh: Debian offers no strace for $arch; found: $(ls)" >&2
    exit 1
fi
rm -rf "$dir/unpacked" "$dir/root"
for deb in ./*.deb; do dpkg-deb -x "$deb" "$dir/unpacked"; done

# Only what gpiomon and strace load: the executables, libgpiod, the C
# library and the loader, at the path the executables name (PT_INTERP).
root=$dir/root
mkdir -p "$root/usr/bin" "$root/usr/lib/$triplet" "$root/lib/$triplet"
cp -a "$dir/unpacked/usr/bin/gpiomon" "$dir/unpacked/usr/bin/strace" "$root/usr/bin/"
cp -a "$dir/unpacked/usr/lib/$triplet"/libgpiod.so.2* "$root/usr/lib/$triplet/"
loader=$(readelf -lW "$root/usr/bin/gpiomon" | sed -n 's/.*Requesting program interpreter: \(.*\)]$/\1/p')
cp -a "$dir/unpacked/lib/$triplet/libc.so.6" "$dir/unpacked/lib/$triplet/${loader##*/}" "$root/lib/$triplet/"
[ -e "$root$loader" ] || cp -a "$dir/unpacked$loader" "$root$loader"
rm -rf "$dir/unpacked"
# Nothing else may be missing: every library the two executables and
# libgpiod name must be here.
for needed in $(readelf -dW "$root/usr/bin/gpiomon" "$root/usr/bin/strace" "$root/usr/lib/$triplet"/libgpiod.so.2 |
                sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | sort -u); do
    if [ ! -e "$root/lib/$triplet/$needed" ] && [ ! -e "$root/usr/lib/$triplet/$needed" ]; then
        echo "peers.sh: $needed, which gpiomon or strace needs, is not among the unpacked files" >&2
        exit 1
    fi
done
