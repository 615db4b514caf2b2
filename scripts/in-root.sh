#!/bin/bash
# Runs a command in an environment that has SDL 3.4 or later.
#
# When the host's pkg-config finds SDL 3.4+, the command runs on the host.
# Otherwise it runs inside a Debian sid root (minbase plus the packages of
# scripts/root-packages.txt) that is bootstrapped once from the host's own
# apt mirror and cached outside the clone. The root is mounted read-only in
# a private mount namespace (bubblewrap), with /usr and /etc read-only, together with the project
# directory, so nothing stays mounted on the host when the command ends.
#
# Locks, all in the cache directory: "lock" is held while a root is built;
# each root has its own "root-ID.lock", held shared by every run that uses
# the root (the command inherits it) and exclusively by a run that removes
# the root, so a root in use is never removed.
#
# Environment:
#   LAUNCHER_ROOT_CACHE  where roots are cached (default /var/cache/launcher-sid)
#   LAUNCHER_USE_ROOT=1  use the sid root even when the host has SDL 3.4
#   LAUNCHER_PASS_DISPLAY=1  hand DISPLAY / WAYLAND_DISPLAY and their sockets in
#   LAUNCHER_APT_LOCK_TIMEOUT  seconds the host's apt waits for another
#                        package manager to finish (default 600)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
project=$(cd "$here/.." && pwd)
cache=${LAUNCHER_ROOT_CACHE:-/var/cache/launcher-sid}
packages_file="$here/root-packages.txt"

log() { printf 'in-root: %s\n' "$*" >&2; }

host_has_sdl() {
    [ "${LAUNCHER_USE_ROOT:-0}" != 1 ] &&
        command -v pkg-config >/dev/null 2>&1 &&
        pkg-config --atleast-version=3.4.0 sdl3 2>/dev/null
}

if host_has_sdl; then
    exec "$@"
fi

# The host's configured Debian mirror: the first archive URI of the apt
# sources that is not the security archive. Nothing is hard-wired here.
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
    } | grep -v -e security -e '^$' | grep -i debian | head -n 1
}

apt_lock_timeout=${LAUNCHER_APT_LOCK_TIMEOUT:-600}

# The host's apt, waiting for the package manager's lock (unattended
# upgrades on a fresh machine hold it for minutes) instead of failing at
# once. Its output goes to standard error, where its errors and its
# "Waiting for cache lock" lines stay visible.
host_apt() {
    apt-get -o DPkg::Lock::Timeout="$apt_lock_timeout" -q "$@" >&2
}

need_host_tool() {
    tool=$1 package=$2
    command -v "$tool" >/dev/null 2>&1 && return 0
    log "installing $package on the host (waiting up to ${apt_lock_timeout}s if another package manager is running)"
    host_apt install -y "$package" && return 0
    log "updating the host's package lists and trying again"
    host_apt update || true
    if ! host_apt install -y "$package"; then
        log "cannot install $package on the host; install it and run again"
        exit 1
    fi
}

# Takes lock `fd` in `mode` (-s shared, -x exclusive); when another run
# holds it, says so and waits.
wait_for_lock() {
    fd=$1 mode=$2 why=$3
    flock -n "$mode" "$fd" && return 0
    log "$why"
    flock "$mode" "$fd"
}

# Removes a root of an older package list unless a run still uses it.
remove_unused_root() {
    old=$1
    exec 7>>"$old.lock"
    if flock -n -x 7; then
        rm -rf "$old"
    else
        log "keeping $old: another run is using it"
    fi
    exec 7>&-
}

package_list() {
    grep -v -e '^#' -e '^[[:space:]]*$' "$packages_file" | sort -u
}

# Bump root_format when the way roots are built changes.
root_format=1
root_id=$( (echo "$root_format"; package_list) | sha256sum | cut -c1-16)
root="$cache/root-$root_id"

bootstrap_root() {
    need_host_tool mmdebstrap mmdebstrap
    mirror=$(host_mirror)
    if [ -z "$mirror" ]; then
        log "no Debian mirror found in the host's apt sources"
        exit 1
    fi
    log "building the sid root $root (takes a minute or two)"
    partial="$root.partial.$$"
    rm -rf "$partial"
    # An interrupted bootstrap leaves only a .partial directory behind,
    # which never counts as a root.
    if ! mmdebstrap --variant=minbase --quiet \
        --aptopt='Acquire::Check-Valid-Until "false"' \
        --include="$(package_list | paste -sd, -)" \
        sid "$partial" "$mirror" >"$cache/bootstrap.log" 2>&1; then
        log "bootstrap failed; see $cache/bootstrap.log"
        rm -rf "$partial"
        exit 1
    fi
    touch "$partial/.launcher-root-ready"
    mv "$partial" "$root"
    # Roots of older package lists are no longer used (their lock files
    # stay: removing one could split the runs that share it).
    for old in "$cache"/root-*; do
        [ "$old" = "$root" ] && continue
        case $old in *.partial.* | *.lock) continue ;; esac
        [ -d "$old" ] && remove_unused_root "$old"
    done
}

mkdir -p "$cache"
need_host_tool flock util-linux
# Held shared from here until the command ends: bubblewrap and the command
# inherit descriptor 8.
exec 8>>"$root.lock"
wait_for_lock 8 -s "another run is removing $root; waiting for it"
if [ ! -e "$root/.launcher-root-ready" ]; then
    exec 9>"$cache/lock"
    wait_for_lock 9 -x "another run is building a root in $cache; waiting for it to finish"
    # Another run may have finished the root while this one waited.
    [ -e "$root/.launcher-root-ready" ] || bootstrap_root
    flock -u 9
    exec 9>&-
fi

need_host_tool bwrap bubblewrap

# The root's top level stays writable only so that bubblewrap can make
# mount points (the project path differs between clones); the installed
# system under /usr and /etc is mounted read-only.
opts=(--bind "$root" / --ro-bind "$root/usr" /usr --ro-bind "$root/etc" /etc
    --dev /dev --proc /proc
    --tmpfs /tmp --tmpfs /var/tmp --tmpfs /run --tmpfs /root
    --bind "$project" "$project")

# Extra directories a command may need (for example a build directory
# outside the project), colon separated.
if [ -n "${LAUNCHER_EXTRA_BINDS:-}" ]; then
    IFS=: read -r -a extra <<<"$LAUNCHER_EXTRA_BINDS"
    for dir in "${extra[@]}"; do
        [ -n "$dir" ] && opts+=(--bind "$dir" "$dir")
    done
fi

opts+=(--chdir "$(pwd)" --die-with-parent --clearenv
    --setenv PATH /usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin
    --setenv HOME /root
    --setenv LANG C.UTF-8
    --setenv TERM "${TERM:-dumb}"
    --setenv CI "${CI:-}"
    --setenv XDG_RUNTIME_DIR /run
    --setenv LAUNCHER_IN_ROOT 1)

if [ "${LAUNCHER_PASS_DISPLAY:-0}" = 1 ]; then
    if [ -n "${DISPLAY:-}" ] && [ -d /tmp/.X11-unix ]; then
        opts+=(--bind /tmp/.X11-unix /tmp/.X11-unix --setenv DISPLAY "$DISPLAY")
        xauth_file=${XAUTHORITY:-$HOME/.Xauthority}
        if [ -r "$xauth_file" ]; then
            opts+=(--ro-bind "$xauth_file" /run/xauthority --setenv XAUTHORITY /run/xauthority)
        fi
    fi
    if [ -n "${WAYLAND_DISPLAY:-}" ] && [ -n "${XDG_RUNTIME_DIR:-}" ]; then
        sock=$WAYLAND_DISPLAY
        case $sock in /*) ;; *) sock="$XDG_RUNTIME_DIR/$sock" ;; esac
        if [ -S "$sock" ]; then
            opts+=(--bind "$sock" /run/wayland-0 --setenv XDG_RUNTIME_DIR /run
                --setenv WAYLAND_DISPLAY wayland-0)
        fi
    fi
fi

exec bwrap "${opts[@]}" "$@"
