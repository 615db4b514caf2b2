#!/bin/sh
# The host-side half of `make test`: makes the launcher bundle (as `make
# dist` does) and runs tests/host with the host's own CTest, outside the
# build root, on the host's C library, X server and Mesa. Installs the host
# packages that the tests need when they are missing. Closes with CTest's
# summary.
#
# Usage: scripts/host-tests.sh [BUILD [JOBS]]   (default build/main, nproc)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
project=$(cd "$here/.." && pwd)
build=${1:-build/main}
jobs=${2:-$(nproc)}

packages="xvfb xdotool weston libgl1 libglx-mesa0 libgl1-mesa-dri libegl1 libegl-mesa0 libgbm1
    binutils python3 cmake"
missing=
for package in $packages; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = installed ] || missing="$missing $package"
done
if [ -n "$missing" ]; then
    echo "host-tests: installing$missing on the host"
    # shellcheck disable=SC2086 # one word per package
    if ! apt-get install -y -q -o DPkg::Lock::Timeout=120 $missing >/dev/null 2>&1; then
        apt-get update -q >/dev/null 2>&1 || true
        apt-get install -y -q -o DPkg::Lock::Timeout=120 $missing >/dev/null
    fi
fi

dist=$("$here/dist.sh" "$build")
printf '%s\n' "$dist"
bundle=${dist##*
}
case $bundle in /*) ;; *) bundle=$project/$bundle ;; esac

cmake -S "$project/tests/host" -B "$build/host-tests" -DLAUNCHER_BUNDLE="$bundle" >/dev/null
ctest --test-dir "$build/host-tests" --output-on-failure -j "$jobs"
