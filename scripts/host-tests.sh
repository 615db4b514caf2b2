#!/bin/sh
# The host-side half of `make test`: makes the launcher bundle (as `make
# dist` does), builds the other systems' roots that are missing
# (scripts/test-root.sh) and runs tests/host with CTest, on this machine and
# in those roots. Installs the host packages that the tests need when they
# are missing. Closes with CTest's summary.
#
# Usage: scripts/host-tests.sh [BUILD [JOBS [-DLAUNCHER_NAME=VALUE...]]]
#   (default build/main, nproc; the -D options are the bundle's build
#   settings, as make passes them)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
project=$(cd "$here/.." && pwd)
build=${1:-build/main}
jobs=${2:-$(nproc)}
if [ $# -ge 2 ]; then shift 2; else shift $#; fi

# install_missing PACKAGE...: installs those of the packages that the host
# lacks (updating the package lists only when a first try fails). A host
# without dpkg is taken to have its tools.
install_missing() {
    command -v dpkg-query >/dev/null 2>&1 || return 0
    missing=
    for package in "$@"; do
        status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
        [ "$status" = installed ] || missing="$missing $package"
    done
    [ -n "$missing" ] || return 0
    echo "host-tests: installing$missing on the host"
    # shellcheck disable=SC2086 # one word per package
    if ! apt-get install -y -q -o DPkg::Lock::Timeout=120 $missing >/dev/null 2>&1; then
        apt-get update -q >/dev/null 2>&1 || true
        apt-get install -y -q -o DPkg::Lock::Timeout=120 $missing >/dev/null
    fi
}

install_missing xvfb xdotool libgl1 libglx-mesa0 libgl1-mesa-dri libegl1 libegl-mesa0 libgbm1 \
    binutils python3 cmake mmdebstrap util-linux desktop-file-utils x11-utils
# The Wayland test is skipped without weston.
install_missing weston || echo "host-tests: weston is not installable; no Wayland test"

status=0
dist=$("$here/dist.sh" "$build" "$@") || status=$?
printf '%s\n' "$dist"
[ "$status" = 0 ] || exit "$status"
bundle=${dist##*
}
case $bundle in /*) ;; *) bundle=$project/$bundle ;; esac

# The other systems' roots, all at once (only the first run, or one after
# their package lists changed, builds them). A root that cannot be built
# fails its tests with the reason; a host without any apt mirror skips them.
roots=$(sed -e 's/#.*//' "$here/test-roots.txt" | awk 'NF { print $1 }')
# shellcheck disable=SC2086 # one word per root
"$here/test-root.sh" prepare $roots || echo "host-tests: not every root could be built; their tests will say why"

# The demo game root's disc image is written by the build.
cmake --build "$build" --target demo_disc >/dev/null
demo_disc=$(cd "$build" && pwd)/demo/disc2-demo.iso
# The application id the bundle was built with names its desktop entry.
app_id=$(sed -n 's/^LAUNCHER_APP_ID:[A-Z]*=//p' "$build/dist-build/CMakeCache.txt")
cmake -S "$project/tests/host" -B "$build/host-tests" -DLAUNCHER_BUNDLE="$bundle" \
    -DLAUNCHER_DEMO_DISC="$demo_disc" -DLAUNCHER_APP_ID="${app_id:-launcher}" >/dev/null
ctest --test-dir "$build/host-tests" --output-on-failure -j "$jobs"
