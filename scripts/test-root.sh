#!/bin/sh
# The other Debian systems that the host tests run the launcher bundle on
# (scripts/test-roots.txt): builds each root once per package list, caches it
# outside the clone and runs commands in it.
#
#   test-root.sh path NAME              builds root NAME if needed; prints its directory
#   test-root.sh prepare NAME...        builds those roots that are missing, at once
#   test-root.sh run NAME COMMAND...    runs COMMAND in root NAME
#
# A root is a directory made by mmdebstrap from the mirror that the host's
# apt sources name; nothing here names a mirror. A command runs chrooted in
# a private mount namespace (unshare --mount): the root read-only, the
# host's /proc, /sys, /dev and /tmp bound in (so the X server's socket,
# the bundle and the tests' files are at the same paths inside and out),
# fresh tmpfs on /run, /root and /var/tmp. The mounts vanish with
# the command's last process. The environment, the working directory and
# the process (exec all the way) are the caller's.
#
# Locks, in the cache: NAME.lock is held while root NAME is built, so that
# two runs never build the same root (different roots build side by side);
# each root's ROOT.lock is held shared by every command running in it and
# exclusively by a build that removes it as out of date.
#
# Exit status: 1 when a root cannot be built (the reason on one line), 3
# when the host's apt sources name no mirror at all, else the command's.
#
# Environment:
#   LAUNCHER_ROOT_CACHE  where roots are kept (default /var/cache/launcher-roots)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
table=$here/test-roots.txt
cache=${LAUNCHER_ROOT_CACHE:-/var/cache/launcher-roots}
# Bump when the way roots are made changes: every root is then rebuilt.
format=1

log() { printf 'test-root: %s\n' "$*" >&2; }
die() {
    log "$*"
    exit 1
}

# row NAME: the table's line for root NAME, comments and spacing removed.
row() {
    sed -e 's/#.*//' "$table" | awk -v name="$1" '$1 == name { $1 = $1; print; exit }'
}

# The host's Debian mirror: the first archive URI of its apt sources that
# is not the security archive.
host_mirror() {
    {
        for f in /etc/apt/sources.list.d/*.sources; do
            [ -r "$f" ] || continue
            awk '/^[[:space:]]*#/ {next}
                 tolower($1) == "uris:" { for (i = 2; i <= NF; i++) print $i }' "$f"
        done
        if [ -r /etc/apt/sources.list ]; then
            awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/) { print $i; break } }' \
                /etc/apt/sources.list
        fi
        for f in /etc/apt/sources.list.d/*.list; do
            [ -r "$f" ] || continue
            awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/) { print $i; break } }' "$f"
        done
    } 2>/dev/null | grep -v -e security -e '^$' | grep -i debian | head -n 1
}

# root_dir NAME: sets dir to the directory of root NAME for the table's
# current line (and, for a derived root, its base's), base to its base.
root_dir() {
    line=$(row "$1")
    [ -n "$line" ] || die "no root named $1 in $table"
    set -- $line
    base=
    base_id=
    case $2 in -*)
        base=${2#-}
        root_dir "$base"
        base_id=${dir##*/}
        line=$(row "$1")
        ;;
    esac
    id=$(printf '%s\n' "$format" "$line" "$base_id" | sha256sum | cut -c1-16)
    dir=$cache/$1-$id
}

# remove_old NAME KEEP: removes the roots of NAME other than KEEP that no
# command is using (their lock files stay: removing one could split the
# commands that share it).
remove_old() {
    for old in "$cache/$1"-????????????????; do
        [ -d "$old" ] && [ "$old" != "$2" ] || continue
        exec 7>>"$old.lock"
        if flock -n -x 7; then
            rm -rf "$old"
        else
            log "keeping $old: a command is running in it"
        fi
        exec 7>&-
    done
}

# build NAME DIR: makes root NAME in DIR (the caller holds NAME.lock).
build() {
    target=$2
    # shellcheck disable=SC2046 # the line's words
    set -- $(row "$1")
    name=$1 from=$2
    shift 2
    # A build that was interrupted leaves only a .partial directory, which
    # never counts as a root.
    rm -rf "$cache/$name"-????????????????.partial.*
    partial=$target.partial.$$
    case $from in
    -*)
        base_dir=$(path_of "${from#-}")
        log "making $name from ${from#-}"
        cp -al "$base_dir" "$partial"
        while [ $# -gt 0 ]; do
            status=$(dpkg-query --admindir="$partial/var/lib/dpkg" -W -f='${db:Status-Status}' "$1" 2>/dev/null || true)
            if [ "$status" = installed ]; then
                dpkg-query --admindir="$partial/var/lib/dpkg" -L "$1" | while IFS= read -r file; do
                    if [ -f "$partial$file" ] || [ -L "$partial$file" ]; then rm -f "$partial$file"; fi
                done
            fi
            shift
        done
        # A fresh loader cache (written anew, so the base's stays as it is)
        # that no longer names the removed libraries.
        chroot "$partial" /sbin/ldconfig
        ;;
    *)
        command -v mmdebstrap >/dev/null 2>&1 || die "mmdebstrap is not installed (scripts/host-deps.sh installs it)"
        mirror=$(host_mirror)
        [ -n "$mirror" ] || {
            log "no Debian mirror in the host's apt sources: cannot build the $name root"
            exit 3
        }
        packages=
        while [ $# -gt 0 ]; do
            packages=${packages:+$packages,}$1
            shift
        done
        log "bootstrapping Debian $from as $name from the host's mirror (a minute or two)"
        if ! mmdebstrap --variant=minbase --quiet --aptopt='Acquire::Check-Valid-Until "false"' \
            --include="$packages" "$from" "$partial" "$mirror" >"$cache/$name.log" 2>&1; then
            rm -rf "$partial"
            die "cannot bootstrap Debian $from from $mirror (is it reachable?); see $cache/$name.log"
        fi
        ;;
    esac
    touch "$partial/.launcher-root-ready"
    mv "$partial" "$target"
    remove_old "$name" "$target"
}

# path_of NAME: prints root NAME's directory, building it first when it is
# missing or out of date.
path_of() {
    root_dir "$1"
    if [ ! -e "$dir/.launcher-root-ready" ]; then
        mkdir -p "$cache"
        (
            exec 9>>"$cache/$1.lock"
            if ! flock -n -x 9; then
                log "another run is building the $1 root; waiting for it"
                flock -x 9
            fi
            # That run may have built it.
            [ -e "$dir/.launcher-root-ready" ] || build "$1" "$dir"
        )
    fi
    printf '%s\n' "$dir"
}

command=${1:-}
[ $# -gt 0 ] && shift
case $command in
path)
    [ $# = 1 ] || die "usage: test-root.sh path NAME"
    path_of "$1"
    ;;
prepare)
    pids=
    for name in "$@"; do
        path_of "$name" >/dev/null &
        pids="$pids $!"
    done
    status=0
    for pid in $pids; do
        wait "$pid" || { code=$?; [ "$status" != 0 ] || status=$code; }
    done
    exit "$status"
    ;;
run)
    [ $# -gt 1 ] || die "usage: test-root.sh run NAME COMMAND..."
    root=$(path_of "$1")
    shift
    # Held shared until the command's last process ends (inherited).
    exec 8>>"$root.lock"
    flock -s 8
    exec unshare --mount -- "$0" enter "$root" "$PWD" "$@"
    ;;
enter)
    # In the new mount namespace (private propagation: nothing reaches the host).
    root=$1 wd=$2
    shift 2
    mount --bind "$root" "$root"
    mount -o remount,bind,ro "$root"
    for d in /proc /sys /dev /tmp; do mount --rbind "$d" "$root$d"; done
    for d in /run /root /var/tmp; do mount -t tmpfs tmpfs "$root$d"; done
    # Inside the root the working directory is the same path, when it is there.
    [ -d "$root$wd" ] || wd=/
    exec unshare --root="$root" --wd="$wd" -- "$@"
    ;;
*)
    die "usage: test-root.sh path|prepare|run NAME..."
    ;;
esac
