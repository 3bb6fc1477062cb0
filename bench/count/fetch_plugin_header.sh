#!/usr/bin/env bash
# fetch_plugin_header.sh: prints the directory that holds qemu-plugin.h, the
# TCG plugin interface of the qemu-system-arm installed here, for building
# bench/count/instruction_count.c. The header comes from Debian's qemu
# source package of exactly the installed version (bookworm's 7.2, from its
# main or security archive), fetched through a private apt with deb-src
# lines of its own (the same archive addresses and keyring as the boards'
# private apt; this machine's sources are never touched). Only the header
# is kept, under $LINEWATCH_CACHE_DIR/qemu-plugin/<version>/; the source
# tarballs are deleted once it is out, so a second run only checks the
# cache.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/private_apt.sh"

version=$(dpkg-query -W -f='${source:Version}' qemu-system-arm 2> /dev/null) || {
    echo "fetch_plugin_header.sh: qemu-system-arm is not installed" >&2
    exit 1
}
cache=$LINEWATCH_CACHE_DIR/qemu-plugin/${version//[:~]/_}
if [ -f "$cache/include/qemu-plugin.h" ]; then
    echo "$cache/include"
    exit 0
fi
mkdir -p "$LINEWATCH_CACHE_DIR/qemu-plugin" "$PRIVATE_APT"
exec 9> "$LINEWATCH_CACHE_DIR/qemu-plugin/lock"
flock 9
if [ -f "$cache/include/qemu-plugin.h" ]; then
    echo "$cache/include"
    exit 0
fi

# The source lists live beside the boards' binary ones, in a directory of
# their own (suite_apt takes the suite only as part of the directory's name).
list=bookworm-source
dir=$PRIVATE_APT/$list-amd64
mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial"
if [ ! -f "$dir/updated" ] || [ -z "$(find "$dir/updated" -mmin -1440)" ]; then
    keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    {
        echo "deb-src [signed-by=$keyring] $(archive_uri bookworm) bookworm main"
        echo "deb-src [signed-by=$keyring] $(archive_uri bookworm-security) bookworm-security main"
    } > "$dir/sources.list"
    suite_apt "$list" amd64 apt-get update >&2
    touch "$dir/updated"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "Fetching Debian's qemu $version source for qemu-plugin.h (once; only the header is kept)" >&2
(cd "$work" && suite_apt "$list" amd64 apt-get source --download-only "qemu=$version" >&2 2> "$work/apt.err") || {
    cat "$work/apt.err" >&2
    echo "fetch_plugin_header.sh: Debian's archive offers no qemu source $version" >&2
    exit 1
}
orig=$(ls "$work"/qemu_*.orig.tar.*)
mkdir -p "$work/out"
tar -xf "$orig" -C "$work/out" --wildcards '*/include/qemu/qemu-plugin.h'
header=$(find "$work/out" -path '*/include/qemu/qemu-plugin.h' -print -quit)
[ -n "$header" ] || { echo "fetch_plugin_header.sh: no qemu-plugin.h in $orig" >&2; exit 1; }
# Debian's own patches of the header, if any, as the binaries were built.
debian=$(ls "$work"/qemu_*.debian.tar.* 2> /dev/null || true)
if [ -n "$debian" ]; then
    mkdir -p "$work/debian"
    tar -xf "$debian" -C "$work/debian"
    patched=$(cd "$work/debian" &&
              grep -rl --include='*.patch' --include='*.diff' 'include/qemu/qemu-plugin.h' . || true)
    if [ -n "$patched" ]; then
        echo "fetch_plugin_header.sh: Debian patches qemu-plugin.h ($patched); not handled" >&2
        exit 1
    fi
fi
mkdir -p "$cache.partial/include"
cp "$header" "$cache.partial/include/qemu-plugin.h"
echo "qemu $version, $(basename "$orig")" > "$cache.partial/source"
rm -rf "$cache"
mv "$cache.partial" "$cache"
echo "$cache/include"
