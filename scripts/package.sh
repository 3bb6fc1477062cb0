#!/usr/bin/env bash
# package.sh [OUT_DIR]: makes the release files from the ARM builds: for
# each architecture the package linewatch_VERSION_ARCH.deb and the bare
# executable linewatch-VERSION-ARCH, the manual page linewatch.1, and
# SHA256SUMS over them, in OUT_DIR
# (default dist/; older release files there are removed first). The
# executables come from the musl build directories, brought up to date
# here: build-arm-musl for armhf and armel, build-arm64-musl for arm64
# (scripts/build.sh arm-musl arm64-musl makes them). armhf and armel carry the same 32-bit executable: it is
# armel-ABI code (soft-float) of ARMv6 instructions, which runs on both
# Debian ports and every ARM CPU from ARMv6 on, so one build serves both.
# LINEWATCH_ARMHF_BUILD, LINEWATCH_ARMEL_BUILD (default: the armhf one) and
# LINEWATCH_ARM64_BUILD name other ones; LINEWATCH_PACKAGE_ARCHES limits
# the architectures (default "armhf arm64 armel").
#
# The files are the same bytes on every run from the same commit: every
# date is SOURCE_DATE_EPOCH (default: the last commit's time), owners are
# root, modes fixed, and dpkg-deb and gzip store no names or times of their
# own. The version and the maintainer come from packaging/deb/changelog,
# which must agree with the project's version in CMake.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh --for packaging
out=${1:-dist}
arches=${LINEWATCH_PACKAGE_ARCHES:-armhf arm64 armel}
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH
export LC_ALL=C TZ=UTC
umask 022

changelog=packaging/deb/changelog
version=$(dpkg-parsechangelog -l "$changelog" -S Version)
maintainer=$(dpkg-parsechangelog -l "$changelog" -S Maintainer)

build_dir() {
    case $1 in
        armhf) echo "${LINEWATCH_ARMHF_BUILD:-build-arm-musl}" ;;
        armel) echo "${LINEWATCH_ARMEL_BUILD:-${LINEWATCH_ARMHF_BUILD:-build-arm-musl}}" ;;
        arm64) echo "${LINEWATCH_ARM64_BUILD:-build-arm64-musl}" ;;
        *) echo "no build directory for architecture $1" >&2; return 1 ;;
    esac
}

# The source packages whose code the toolchain links statically into the
# executable: musl, the version of the tree the build names
# (scripts/fetch-musl.sh), and gcc from the GCC runtime's package. Debian's
# cross packages record the sources they were made from in their own
# Built-Using field; a native toolchain's packages are those sources' own
# binaries.
built_using() {
    local compiler=$1 build=$2 musl_root file package field
    musl_root=$(sed -n 's/^LINEWATCH_MUSL_ROOT:[A-Z]*=//p' "$build/CMakeCache.txt")
    if [ -z "$musl_root" ] || [ ! -f "$musl_root/ready" ]; then
        echo "$build is no musl build: scripts/build.sh arm-musl or arm64-musl makes one" >&2
        return 1
    fi
    {
        echo "musl (= $(cat "$musl_root/ready"))"
        for file in libgcc.a libgcc_eh.a; do
            package=$(dpkg-query -S "$(readlink -f "$("$compiler" -print-file-name="$file")")" | cut -d: -f1)
            field=$(dpkg-query -W -f='${Built-Using}' "$package")
            if [ -n "$field" ]; then
                tr ',' '\n' <<<"$field" | sed 's/^ *//' | grep -E '^gcc-[0-9]+ ' || {
                    echo "$package names no gcc among its sources: $field" >&2
                    return 1
                }
            else
                dpkg-query -W -f='${source:Package} (= ${source:Version})\n' "$package"
            fi
        done
    } | sort -u | paste -sd, | sed 's/,/, /g'
}

# Installed-Size the way dpkg-gencontrol counts it: KiB per file, rounded
# up, and 1 for every other entry.
installed_size() {
    find "$1" -mindepth 1 -path "$1/DEBIAN" -prune -o \( -type f -printf '%s\n' -o -printf '1024\n' \) |
        awk '{ total += int(($1 + 1023) / 1024) } END { print total }'
}

package() {
    local arch=$1 build stage compiler project_version
    build=$(build_dir "$arch")
    if [ ! -f "$build/CMakeCache.txt" ]; then
        echo "no ARM build in $build for $arch; scripts/build.sh arm-musl arm64-musl makes it" >&2
        return 1
    fi
    cmake --build "$build" --target linewatch -j "$(nproc)" >/dev/null
    project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
    if [ "$project_version" != "$version" ]; then
        echo "$changelog is at version $version, the build in $build at $project_version" >&2
        return 1
    fi
    compiler=$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' "$build"/CMakeFiles/*/CMakeCXXCompiler.cmake | sed -n 1p)

    stage=$work/$arch
    DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
    local installed
    installed=$(cd "$stage" && find . -type f | sort | paste -sd' ')
    if [ "$installed" != "./usr/bin/linewatch ./usr/share/man/man1/linewatch.1" ]; then
        echo "unexpected files installed from $build: $installed" >&2
        return 1
    fi
    gzip -9n "$stage/usr/share/man/man1/linewatch.1"
    local doc=$stage/usr/share/doc/linewatch
    mkdir -p "$doc" "$stage/usr/share/lintian/overrides" "$stage/DEBIAN"
    cp packaging/deb/copyright "$doc/copyright"
    gzip -9n <"$changelog" >"$doc/changelog.gz"
    cp packaging/deb/lintian-overrides "$stage/usr/share/lintian/overrides/linewatch"

    find "$stage" -type d -exec chmod 0755 {} +
    find "$stage" -type f -exec chmod 0644 {} +
    chmod 0755 "$stage/usr/bin/linewatch"
    local using size
    using=$(built_using "$compiler" "$build")
    size=$(installed_size "$stage")
    (cd "$stage" && find usr -type f | sort | xargs md5sum) >"$stage/DEBIAN/md5sums"
    cat >"$stage/DEBIAN/control" <<EOF
Package: linewatch
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $size
Built-Using: $using
Section: utils
Priority: optional
Description: print the edges of a GPIO input line for one minute
 linewatch watches line 17 of /dev/gpiochip0 (GPIO17, pin 11 of a Raspberry
 Pi's 40-pin header) for one minute, with the pull-up bias, and prints one
 line for every rising or falling edge: the local time of the report, the
 kernel's timestamp of the edge and, from Linux 5.10 on, the kernel's
 sequence numbers of its events.
 .
 It takes no options and needs Linux 5.5 or later, and on 32-bit ARM an
 ARMv6 CPU or later, as every Raspberry Pi has. The executable is one
 statically linked file that also runs copied to a board by hand.
EOF
    chmod 0644 "$stage/DEBIAN/md5sums" "$stage/DEBIAN/control"
    find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

    dpkg-deb --root-owner-group -Zxz --build "$stage" "$out/linewatch_${version}_$arch.deb" >/dev/null
    install -m 0755 "$stage/usr/bin/linewatch" "$out/linewatch-$version-$arch"
    touch -d "@$SOURCE_DATE_EPOCH" "$out/linewatch-$version-$arch"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
rm -f "$out"/linewatch_*.deb "$out"/linewatch-* "$out/linewatch.1" "$out/SHA256SUMS"
for arch in $arches; do
    package "$arch"
done
# The manual page beside the bare executables, which carry none.
install -m 0644 doc/linewatch.1 "$out/linewatch.1"
touch -d "@$SOURCE_DATE_EPOCH" "$out/linewatch.1"
(cd "$out" && find . -maxdepth 1 -type f -printf '%P\n' | sort | xargs sha256sum) >"$work/SHA256SUMS"
mv "$work/SHA256SUMS" "$out/SHA256SUMS"
cat "$out/SHA256SUMS"
