#!/bin/sh
# `make dist`: the self-contained launcher bundle, made on the host by
# scripts/dist/make-bundle.sh. Prints the tarball's path last.
#
# Usage: scripts/dist.sh [BUILD [-DLAUNCHER_NAME=VALUE...]]
#   BUILD: default build/main, inside the project; the -D options are the
#   project's build settings (make passes its LAUNCHER_* variables)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build/main}
[ $# = 0 ] || shift
exec "$here/dist/make-bundle.sh" "$build" "$@"
