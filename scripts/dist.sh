#!/bin/sh
# `make dist`: the self-contained launcher bundle, made inside the build
# root by scripts/dist/make-bundle.sh. Prints the tarball's path last.
#
# Usage: scripts/dist.sh [BUILD]   (default build/main; inside the project)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build/main}

# A root that cannot be made or started fails here, before anything of the
# bundle exists.
if ! "$here/in-root.sh" true; then
    echo "dist: the build root cannot be made or started (see above); no bundle written" >&2
    exit 1
fi
exec "$here/in-root.sh" "$here/dist/make-bundle.sh" "$build"
