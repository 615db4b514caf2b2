#!/bin/bash
# Makes the launcher bundle (scripts/dist.sh, `make dist`): builds the
# launcher in release form in BUILD/dist-build, with the vendored SDL, and
# has pack-bundle.sh write BUILD/dist/launcher-VERSION-linux-x86_64.tar.gz.
# The version is the project's (project(VERSION) in CMakeLists.txt). The
# last line printed is the tarball's path; a failed run leaves no tarball
# and no scraps.
#
# Usage: make-bundle.sh [BUILD [-DLAUNCHER_NAME=VALUE...]]   (default build/main)
# The -D options are the project's build settings (the application id, the
# title id, ...). The bundle's own choices (release form, the vendored SDL,
# no tests) come after them, so they always hold.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
project=$(cd "$here/../.." && pwd)
build=${1:-build/main}
[ $# = 0 ] || shift
work=$build/dist-build
for setting in "$@"; do
    case $setting in
    -DLAUNCHER_?*=*) ;;
    *) echo "dist: $setting is not a build setting (-DLAUNCHER_NAME=VALUE)" >&2 && exit 2 ;;
    esac
done

fail() {
    echo "dist: $*" >&2
    exit 1
}
trap 'echo "dist: building the launcher failed (see above); no bundle written" >&2' ERR

cmake -S "$project" -B "$work" -G Ninja "$@" -DCMAKE_BUILD_TYPE=Release -DLAUNCHER_SYSTEM_SDL=OFF \
    -DLAUNCHER_BUILD_TESTS=OFF -DLAUNCHER_BUILD_BENCHMARKS=OFF -DLAUNCHER_FUZZ=OFF >/dev/null
cmake --build "$work" --target launcher
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$work/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $work/CMakeCache.txt"
trap - ERR
exec "$here/pack-bundle.sh" "$work/launcher" "$version" "$build/dist" "$work/desktop"
