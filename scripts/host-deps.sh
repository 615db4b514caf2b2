#!/bin/sh
# Installs what the build and the tests need on the host: the packages of
# scripts/host-packages.txt that dpkg does not list as installed, with the
# host's apt, which waits for another package manager to finish instead of
# failing at once (unattended upgrades on a fresh machine hold its lock for
# minutes). The package lists are updated only when a first try fails.
#
# A host without dpkg is not a Debian one: nothing is installed, and each
# command of the list that is not on PATH is named; CMake names a missing
# library itself.
#
# Environment:
#   LAUNCHER_APT_LOCK_TIMEOUT  seconds apt waits for the dpkg lock (default 600)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
list=$here/host-packages.txt
timeout=${LAUNCHER_APT_LOCK_TIMEOUT:-600}

log() { printf 'host-deps: %s\n' "$*" >&2; }

# The list's rows without comments: "package probe".
rows() { sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$list"; }

if ! command -v dpkg-query >/dev/null 2>&1; then
    status=0
    for row in $(rows | awk '$2 != "-" { print $2 "=" $1 }'); do
        probe=${row%%=*}
        command -v "$probe" >/dev/null 2>&1 && continue
        log "missing: $probe (Debian package ${row#*=})"
        status=1
    done
    [ "$status" = 0 ] || log "install the commands named above and run again"
    exit "$status"
fi

missing=
for package in $(rows | awk '{ print $1 }'); do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = installed ] || missing="$missing $package"
done
[ -n "$missing" ] || exit 0

apt() { apt-get -o DPkg::Lock::Timeout="$timeout" -q "$@" >&2; }
log "installing$missing (waiting up to ${timeout}s if another package manager is running)"
# shellcheck disable=SC2086 # one word per package
if ! DEBIAN_FRONTEND=noninteractive apt install -y --no-install-recommends $missing; then
    log "updating the package lists and trying again"
    apt update || true
    if ! DEBIAN_FRONTEND=noninteractive apt install -y --no-install-recommends $missing; then
        log "cannot install$missing; install them and run again"
        exit 1
    fi
fi
