#!/usr/bin/env bash
# scripts/newer-compilers.sh: builds the program and its unit tests for this
# machine with the compilers of Debian 13 (g++ 14 and CMake 3.31, which
# today's Raspberry Pi OS has too), warnings as errors, and runs the unit
# tests; this machine's own (Debian 12: g++ 12 and CMake 3.25, the oldest
# the README names) build in every other step. Debian 13's packages come
# as a root that mmdebstrap, Debian's own tool, makes from the archive this
# machine uses, with an apt configuration of its own: this machine's
# sources are never touched. The root is cached, keyed on the versions of
# g++ and CMake in it. Runs as root (chroot), or through sudo.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/private_apt.sh"
cd "$here/.."
[ "$(id -u)" -eq 0 ] || exec sudo --preserve-env=LINEWATCH_CACHE_DIR "$0" "$@"

suite=trixie
refresh_suite "$suite" amd64
gxx=$(candidate "$suite" amd64 g++)
cmake_version=$(candidate "$suite" amd64 cmake)
[ -n "$gxx" ] && [ -n "$cmake_version" ] ||
    { echo "newer-compilers.sh: $suite's lists name no g++ or cmake" >&2; exit 1; }
# Versions hold characters (an epoch's colon) that apt takes amiss in a path.
root=$LINEWATCH_CACHE_DIR/roots/$(echo "$suite-gxx-$gxx-cmake-$cmake_version" | tr -c 'A-Za-z0-9.\n-' _)
if [ ! -f "$root/ready" ]; then
    echo "== Making a root of Debian 13 ($suite) with g++ $gxx and CMake $cmake_version"
    mkdir -p "$LINEWATCH_CACHE_DIR/roots"
    rm -rf "$root.new"
    # The cache may lie where apt's own user cannot write (root's home):
    # apt fetches as root instead of failing on its warning.
    mmdebstrap --quiet --mode=root --variant=minbase --include=g++,cmake,make,libgtest-dev,tzdata \
        --aptopt='APT::Sandbox::User "root"' \
        "$suite" "$root.new" "deb $(archive_uri bookworm) $suite main"
    touch "$root.new/ready"
    rm -rf "$root"
    mv "$root.new" "$root"
fi

# The build, in the root, on a mount namespace of its own: the source read
# only, the build in memory.
jobs=$(nproc)
mkdir -p "$root/src"
unshare --mount --fork /bin/bash -s "$root" "$PWD" "$jobs" <<'IN_NAMESPACE'
set -euo pipefail
root=$1 source=$2 jobs=$3
mount --make-rprivate /
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount -t tmpfs tmpfs "$root/tmp"
mount --bind "$source" "$root/src"
mount -o remount,bind,ro "$root/src"
exec chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/tmp LC_ALL=C.UTF-8 /bin/bash -s "$jobs" <<'IN_ROOT'
set -euo pipefail
jobs=$1
echo "== $(g++ --version | sed -n 1p); $(cmake --version | sed -n 1p)"
cmake -S /src -B /tmp/build -DCMAKE_BUILD_TYPE=Release -DLINEWATCH_TESTS=ON -DLINEWATCH_WERROR=ON > /tmp/configure.log ||
    { cat /tmp/configure.log; exit 1; }
cmake --build /tmp/build -j "$jobs"
# The unit tests and the executable's; the documents' and scripts' tests
# need tools this root leaves out, and are the same on every compiler.
ctest --test-dir /tmp/build --output-on-failure -j "$jobs" -E '^(doc|scripts)\.'
IN_ROOT
IN_NAMESPACE
