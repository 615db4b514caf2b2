#!/bin/sh
# `make dist`: the self-contained launcher bundle, made on the host by
# scripts/dist/make-bundle.sh. Prints the tarball's path last.
#
# Usage: scripts/dist.sh [BUILD]   (default build/main; inside the project)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/dist/make-bundle.sh" "${1:-build/main}"
