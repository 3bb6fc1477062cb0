# Sourced: a private apt for other Debian suites and architectures. Each
# suite and architecture has its own lists and download cache under
# $PRIVATE_APT, fetched from the archive addresses and with the keyring
# this machine already uses; this machine's own sources, lists and dpkg
# architectures are never touched. Packages are only downloaded, to be
# unpacked, never installed.

# What the tests fetch and prepare is cached outside the clone, so that
# fresh clones on one machine share it.
LINEWATCH_CACHE_DIR=${LINEWATCH_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/linewatch}
PRIVATE_APT=${PRIVATE_APT:-$LINEWATCH_CACHE_DIR/apt}

suite_apt() {  # suite_apt SUITE ARCH COMMAND [ARG]...
    local suite=$1 arch=$2 command=$3
    shift 3
    local dir="$PRIVATE_APT/$suite-$arch"
    "$command" -q -o Dir::Etc::SourceList="$dir/sources.list" -o Dir::Etc::SourceParts=/dev/null \
        -o Dir::State::Lists="$dir/lists" -o Dir::Cache="$dir/cache" -o Dir::State::status=/dev/null \
        -o APT::Architectures::="$arch" -o APT::Architecture="$arch" "$@"
}

# Readers of a pipe here read it to its end: a reader that stops early
# leaves its writer to die of SIGPIPE, and pipefail makes that the
# pipeline's failure, as often as the host's timing decides.

# The archive addresses this machine uses for Debian and its security updates.
archive_uri() {  # archive_uri CODENAME
    apt-get indextargets --format '$(CODENAME) $(REPO_URI)' |
        awk -v name="$1" '$1 == name && uri == "" { uri = $2 } END { print uri }'
}

# Fetches a suite's lists unless they were fetched less than MAX_AGE
# minutes ago (default a day; 0: now). Preparations that run side by side
# share the lists, so one fetches while the others wait.
refresh_suite() {  # refresh_suite SUITE ARCH [MAX_AGE]
    local suite=$1 arch=$2 max_age=${3:-1440}
    local dir="$PRIVATE_APT/$suite-$arch"
    local stamp="$dir/updated"
    mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial"
    (
        flock 8
        [ -f "$stamp" ] && [ -n "$(find "$stamp" -mmin -"$max_age")" ] && exit 0
        local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
        local main security
        main=$(archive_uri bookworm)
        security=$(archive_uri bookworm-security)
        {
            echo "deb [signed-by=$keyring] $main $suite main"
            # Only released suites have security updates; bullseye's
            # security archive has no armhf index.
            case "$suite" in
                bookworm|trixie) echo "deb [signed-by=$keyring] $security $suite-security main" ;;
            esac
        } > "$dir/sources.list"
        suite_apt "$suite" "$arch" apt-get update >&2
        touch "$stamp"
    ) 8> "$dir/lock"
}

candidate() {  # candidate SUITE ARCH PACKAGE
    suite_apt "$1" "$2" apt-cache policy "$3" | awk '/Candidate:/ && version == "" { version = $2 } END { print version }'
}

# Downloads packages into the current directory.
suite_download() {  # suite_download SUITE ARCH PACKAGE...
    local suite=$1 arch=$2
    shift 2
    local status=0 messages
    messages=$(suite_apt "$suite" "$arch" apt-get download "$@" 2>&1) || status=$?
    # apt's own user may not write here; the download then runs as root.
    grep -v '^W: Download is performed unsandboxed' <<<"$messages" >&2 || true
    return "$status"
}
