#!/usr/bin/env bash
# Checks the release files that scripts/package.sh makes (run after
# scripts/build.sh):
# - reproducible: the ARM executables are built a second time, in fresh
#   build directories elsewhere (the 32-bit one once, for armhf and armel
#   alike), and packaged again; every file must have the same bytes as in
#   dist/;
# - lintian reports no error or warning;
# - each package installs with dpkg into an empty root, with its files where
#   the README and the manual page say, and the installed executable, run
#   under qemu-user, gives the missing-node line and status 1 (armel's on
#   the ARM1176 of a Raspberry Pi 1 or Zero);
# - the installed executable watches a minute with a button on the emulated
#   board of its architecture; armel's is byte for byte armhf's, which
#   watches on the 32-bit board, so it boots no board of its own.
# LINEWATCH_PACKAGE_ARCHES limits the architectures, as for package.sh;
# LINEWATCH_PACKAGE_BOARDS=0 leaves out the boards' minutes (everything
# else is still checked).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh --for packaging
arches=${LINEWATCH_PACKAGE_ARCHES:-armhf arm64 armel}
export LINEWATCH_PACKAGE_ARCHES=$arches
boards=${LINEWATCH_PACKAGE_BOARDS:-1}
version=$(dpkg-parsechangelog -l packaging/deb/changelog -S Version)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}

scripts/package.sh dist >/dev/null

echo "== Reproducibility: a second build of the executables and packages"
cache_value() {  # the value of cache entry $2 in build directory $1
    sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"
}
second_build() {  # configures and builds the executable as build directory $1 was
    local first=$1 second=$2 toolchain name value
    local options=(-DCMAKE_BUILD_TYPE="$(cache_value "$first" CMAKE_BUILD_TYPE)" -DLINEWATCH_TESTS=OFF
                   -DLINEWATCH_WERROR=ON)
    toolchain=$(cache_value "$first" CMAKE_TOOLCHAIN_FILE)
    if [ -n "$toolchain" ]; then
        options+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
        value=$(cache_value "$first" LINEWATCH_MUSL_ROOT)
        [ -z "$value" ] || options+=(-DLINEWATCH_MUSL_ROOT="$value")
    else
        for name in CMAKE_CXX_COMPILER CMAKE_SYSTEM_NAME CMAKE_SYSTEM_PROCESSOR; do
            value=$(cache_value "$first" "$name")
            [ -z "$value" ] || options+=(-D"$name=$value")
        done
    fi
    cmake -S . -B "$second" "${options[@]}" >/dev/null
    cmake --build "$second" --target linewatch -j "$(nproc)" >/dev/null
}
first_build_dir() {  # the build directory package.sh takes for architecture $1
    case $1 in
        armhf) echo "${LINEWATCH_ARMHF_BUILD:-build-arm-musl}" ;;
        armel) echo "${LINEWATCH_ARMEL_BUILD:-${LINEWATCH_ARMHF_BUILD:-build-arm-musl}}" ;;
        arm64) echo "${LINEWATCH_ARM64_BUILD:-build-arm64-musl}" ;;
    esac
}
# Each first build directory is built again once, however many
# architectures package it.
declare -A second_of=()
second_dirs=()
for arch in $arches; do
    first=$(first_build_dir "$arch")
    if [ -z "${second_of[$first]:-}" ]; then
        second_of[$first]=$scratch/build-$arch
        second_build "$first" "${second_of[$first]}"
    fi
    second_dirs+=("LINEWATCH_${arch^^}_BUILD=${second_of[$first]}")
done
env "${second_dirs[@]}" scripts/package.sh "$scratch/dist" >/dev/null
echo "first build:"
cat dist/SHA256SUMS
echo "second build:"
cat "$scratch/dist/SHA256SUMS"
if ! diff -r dist "$scratch/dist" >/dev/null; then
    fail "the two builds differ: $(diff -rq dist "$scratch/dist" | paste -sd ';')"
fi

echo "== The README's release files"
# Every file made is named where the README tells which file fits a board,
# and every file it names for the architectures made here is made.
named=$(grep -oE "linewatch(_${version//./\\.}_|-${version//./\\.}-)[a-z0-9]+(\.deb)?|linewatch\.1" README.md | sort -u)
for file in $(cd dist && ls linewatch*); do
    grep -qxF "$file" <<<"$named" || fail "the README does not name dist/$file"
done
for file in $named; do
    arch=${file%.deb}
    arch=${arch##*[_-]}
    if [[ " $arches " == *" $arch "* ]] && [ ! -f "dist/$file" ]; then
        fail "the README names $file, which scripts/package.sh does not make"
    fi
done
echo "named in the README: $(paste -sd' ' <<<"$named")"

echo "== Sizes (bytes)"
(cd dist && stat -c '%8s  %n' -- *)

echo "== lintian"
for arch in $arches; do
    deb=dist/linewatch_${version}_$arch.deb
    # Judged by its tags: shown overrides would count towards its own status.
    status=0
    report=$(lintian --pedantic --display-info --show-overrides --fail-on none "$deb" 2>"$scratch/lintian.err") || status=$?
    echo "$deb:"
    echo "$report" | sed 's/^/  /'
    grep -v '^running with root privileges is not recommended!$' "$scratch/lintian.err" | sed 's/^/  /' || true
    if [ "$status" -ne 0 ] || grep -q '^[EW]: ' <<<"$report"; then
        fail "lintian finds errors or warnings in $deb (status $status)"
    fi
done

echo "== Installing each package into an empty root"
expected_files="/usr/bin/linewatch
/usr/share/doc/linewatch/changelog.gz
/usr/share/doc/linewatch/copyright
/usr/share/lintian/overrides/linewatch
/usr/share/man/man1/linewatch.1.gz"
for arch in $arches; do
    deb=dist/linewatch_${version}_$arch.deb
    root=$scratch/root-$arch
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
    touch "$root/var/lib/dpkg/status"
    dpkg --root="$root" --add-architecture "$arch"
    if ! dpkg --root="$root" --log=/dev/null -i "$deb" >"$scratch/dpkg.log" 2>&1; then
        cat "$scratch/dpkg.log"
        fail "dpkg could not install $deb"
        continue
    fi
    echo "$deb: $(dpkg-query --root="$root" -W -f='${Status} ${Version} ${Architecture}' linewatch)"
    files=$(cd "$root" && find usr -type f -printf '/%p\n' | sort)
    [ "$files" = "$expected_files" ] || fail "$deb installs $(paste -sd' ' <<<"$files")"
    listed=$(dpkg-query --root="$root" -L linewatch | while read -r path; do
                 [ -d "$root$path" ] || echo "$path"; done | sort)
    [ "$listed" = "$expected_files" ] || fail "dpkg lists $(paste -sd' ' <<<"$listed") for $deb"
    owners=$(dpkg-deb -c "$deb" | awk '$2 != "root/root"')
    [ -z "$owners" ] || fail "$deb has files not owned by root: $owners"
    [ -x "$root/usr/bin/linewatch" ] || fail "$deb: /usr/bin/linewatch is not executable"
    cmp -s "$root/usr/bin/linewatch" "dist/linewatch-$version-$arch" ||
        fail "$deb: /usr/bin/linewatch differs from the bare executable"
    zcat "$root/usr/share/man/man1/linewatch.1.gz" | cmp -s - doc/linewatch.1 ||
        fail "$deb: the installed manual page differs from doc/linewatch.1"
    case $arch in
        armhf) runner=(qemu-arm-static) ;;
        # Debian armel on a Raspberry Pi 1 or Zero: their CPU.
        armel) runner=(qemu-arm-static -cpu arm1176) ;;
        arm64) runner=(qemu-aarch64-static) ;;
    esac
    status=0
    tests/cli/missing_chip_node.sh "${runner[@]}" "$root/usr/bin/linewatch" || status=$?
    case $status in
        0) echo "$deb: the installed executable under ${runner[*]}: missing-node line, status 1" ;;
        77) echo "$deb: not run under ${runner[*]} here (this machine has /dev/gpiochip0)" ;;
        *) fail "$deb: the installed executable under ${runner[*]}" ;;
    esac
done
# armel's executable is armhf's: the same file, so the board that armhf's
# watches its minute on speaks for both.
armel_boots=0
if [ -x "$scratch/root-armel/usr/bin/linewatch" ]; then
    if [ -x "$scratch/root-armhf/usr/bin/linewatch" ]; then
        if cmp "$scratch/root-armel/usr/bin/linewatch" "$scratch/root-armhf/usr/bin/linewatch"; then
            echo "armel: the installed /usr/bin/linewatch is armhf's, byte for byte"
        else
            fail "armel: the installed /usr/bin/linewatch differs from armhf's"
        fi
    else
        armel_boots=1  # armhf is not checked here: armel watches on its board instead
    fi
fi

# Each package's installed file, beside the guest tools of the glibc build
# TOOLS, runs the full minute with edges on the board of its architecture.
boot_installed() {  # boot_installed ARCH BOARD TOOLS
    local arch=$1 board=$2 tools=$3 programs=$scratch/programs-$1 build
    build=$(first_build_dir "$arch")
    mkdir -p "$programs"
    cp "$scratch/root-$arch/usr/bin/linewatch" "$build/linewatch-200ms-watch" "$build/linewatch-20s-watch" "$programs/"
    board/boot.sh --board "$board" --programs "$programs" "$tools" \
        tests/board/scenarios/watch_v2.sh "$scratch/board-$arch.log" > "$scratch/boot-$arch.out" 2>&1 &&
        python3 tests/board/judge.py "$scratch/board-$arch.log" watch_v2 full_minute_with_edges \
            >> "$scratch/boot-$arch.out" 2>&1
}
boot_boards() {
    local arch entry pids=()
    for arch in $arches; do
        [ -x "$scratch/root-$arch/usr/bin/linewatch" ] || continue
        case $arch in
            armhf) boot_installed armhf armmp-6.1 build-arm & ;;
            armel) [ "$armel_boots" = 1 ] || continue
                   boot_installed armel armmp-6.1 build-arm & ;;
            arm64) boot_installed arm64 arm64-6.1 build-arm64 & ;;
        esac
        pids+=("$arch:$!")
    done
    for entry in ${pids[@]+"${pids[@]}"}; do
        if wait "${entry#*:}"; then
            echo "${entry%%:*}: the installed linewatch watched its minute on the board; $(tail -n 1 "$scratch/boot-${entry%%:*}.out")"
        else
            cat "$scratch/boot-${entry%%:*}.out"
            fail "${entry%%:*}: the installed linewatch on the board"
        fi
    done
}
if [ "$boards" = 0 ]; then
    echo "== The installed executables on the emulated boards: left out (LINEWATCH_PACKAGE_BOARDS=0)"
else
    echo "== The installed executables on the emulated boards: a minute with a button"
    boot_boards
fi

if [ "$failed" -ne 0 ]; then
    echo "package checks: FAILED"
    exit 1
fi
if [ "$boards" = 0 ]; then
    echo "package checks: passed for $arches, without the boards"
else
    echo "package checks: passed for $arches"
fi
