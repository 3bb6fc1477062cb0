#!/usr/bin/env bash
# install-packages.sh [--for PART]... [PACKAGE]...: installs the named Debian
# packages, and those scripts/packages.list gives for each PART, that are not
# installed yet (as root, or through sudo). Fetches the package lists first,
# only when something is missing. Scripts that run side by side may call it
# at once: one installs while the others wait, then finds what it installed.
set -euo pipefail
list=$(dirname "$0")/packages.list

wanted=()
while [ $# -gt 0 ]; do
    if [ "$1" = --for ]; then
        line=$(grep "^$2:" "$list") || { echo "install-packages.sh: no part $2 in $list" >&2; exit 2; }
        read -r -a part <<<"${line#*:}"
        wanted+=("${part[@]}")
        shift 2
    else
        wanted+=("$1")
        shift
    fi
done

missing_packages() {
    missing=()
    local package
    for package in ${wanted[@]+"${wanted[@]}"}; do
        case $(dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null) in
            *'install ok installed'*) ;;
            *) missing+=("$package") ;;
        esac
    done
}
missing_packages
[ ${#missing[@]} -eq 0 ] && exit 0

exec 9> "${TMPDIR:-/tmp}/linewatch-install-packages.lock"
flock 9
missing_packages
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "Installing: ${missing[*]}"
# Another apt on this machine (not one of ours) is waited for, not failed on.
"${as_root[@]}" apt-get update -q -o DPkg::Lock::Timeout=600
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "${missing[@]}"
