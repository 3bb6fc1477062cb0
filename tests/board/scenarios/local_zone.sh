# Local time from the board's own zone files, as the executable finds them:
# which file TZ (or its absence) picks, and, after a zone file's last
# transition, the rule at the file's end: Debian's Europe/Berlin lists
# transitions up to 2037 only, and the slim Slim/Berlin that zic makes from
# tests/slim_zones.zi stops in 1996. One edge each, with the clock where
# the zone's offset tells which file was read.

# The board's clock shows the host's date when a scenario begins.
this_year() {
    date -u +%Y
}

# Sets the clock to $1 (seconds since the epoch), then watch_one_edge with
# the rest of the arguments.
one_edge() {  # one_edge SECONDS ENV_ARGUMENT...
    set-clock "$1"
    shift
    watch_one_edge "$@"
}

scenario_slim_berlin_winter_this_year() {
    local year
    year=$(this_year)
    keep_text this_year "$year"
    one_edge "$(date -u -d "$year-01-15 12:00:00" +%s)" TZ=Slim/Berlin
}

scenario_slim_berlin_summer_this_year() {
    local year
    year=$(this_year)
    keep_text this_year "$year"
    one_edge "$(date -u -d "$year-07-01 12:00:00" +%s)" TZ=Slim/Berlin
}

# 2040-07-01T10:00:00Z: summer time, from the footer of Debian's file.
scenario_berlin_summer_2040() {
    one_edge 2224749600 TZ=Europe/Berlin
}

# Which file is read. The zones differ in their offset on 2026-01-15, so
# the offset tells which file was read: Europe/Berlin +01:00, Slim/Kathmandu
# +05:45, Slim/Sydney +11:00, Slim/Nuuk -02:00, Slim/Chatham +13:45.

# zone_copy ZONE PATH: the board's zone file ZONE at PATH.
zone_copy() {
    mkdir -p "${2%/*}"
    cp "/usr/share/zoneinfo/$1" "$2"
}

edge_on_january_15() {  # edge_on_january_15 ENV_ARGUMENT...
    one_edge 1768478400 "$@"
}

scenario_tz_unset_reads_etc_localtime() {
    zone_copy Slim/Kathmandu /etc/localtime
    edge_on_january_15 -u TZ
}

scenario_tz_unset_without_etc_localtime() {
    edge_on_january_15 -u TZ
}

# The decoys would give +05:45 if either were read.
scenario_tz_empty_reads_no_file() {
    zone_copy Slim/Kathmandu /etc/localtime
    edge_on_january_15 TZ=
}

scenario_tz_utc_reads_no_file() {
    zone_copy Slim/Kathmandu /etc/localtime
    zone_copy Slim/Kathmandu /usr/share/zoneinfo/UTC
    edge_on_january_15 TZ=UTC
}

scenario_name_only_in_second_directory() {
    zone_copy Slim/Sydney /usr/share/lib/zoneinfo/Only/Here
    edge_on_january_15 TZ=Only/Here
}

scenario_name_only_in_third_directory() {
    zone_copy Slim/Nuuk /usr/lib/locale/TZ/Only/Here
    edge_on_january_15 TZ=Only/Here
}

# Writes version 4 into every header of the zone file $1: the one at its
# start and the one before its 64-bit data.
make_version_4() {  # make_version_4 FILE
    local at
    for at in $(od -A d -v -t c -w1 "$1" |
                awk 'before3 == "T" && before2 == "Z" && before1 == "i" && $2 == "f" { print $1 + 1 }
                     { before3 = before2; before2 = before1; before1 = $2 }'); do
        printf 4 | dd of="$1" bs=1 seek="$at" conv=notrunc 2> /dev/null
    done
}

# A version-4 file comes first: it is skipped for the second directory's.
scenario_version_4_file_skipped() {
    zone_copy Europe/Berlin /usr/share/zoneinfo/Skip/Four
    make_version_4 /usr/share/zoneinfo/Skip/Four
    keep_gz version_4_file /usr/share/zoneinfo/Skip/Four
    zone_copy Slim/Chatham /usr/share/lib/zoneinfo/Skip/Four
    edge_on_january_15 TZ=Skip/Four
}

# A leading colon is part of the name, and an absolute path is looked up
# under each directory like any other name: no such files, so UTC.
scenario_leading_colon_is_part_of_the_name() {
    edge_on_january_15 TZ=:Europe/Berlin
}

scenario_absolute_path_is_not_opened() {
    edge_on_january_15 TZ=/usr/share/zoneinfo/Europe/Berlin
}
