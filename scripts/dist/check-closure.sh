#!/bin/bash
# Closure check of an unpacked launcher bundle: every library that the
# program or a bundled library names in its DT_NEEDED entries is in the
# bundle (lib/, lib/libc/, lib/cxx/), and no library of the host (see
# host-provided.txt) is bundled or linked, and no file has a run path of
# its own (RPATH, RUNPATH). Prints what is wrong and fails.
#
# Usage: check-closure.sh BUNDLE_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bundle=$1

. "$here/elf.sh"

is_bundled() {
    [ -e "$bundle/lib/$1" ] || [ -e "$bundle/lib/libc/$1" ] || [ -e "$bundle/lib/cxx/$1" ]
}

status=0
while IFS= read -r -d '' file; do
    relative=${file#"$bundle"/}
    name=${file##*/}
    if is_host_provided "$name"; then
        echo "dist: $relative is bundled but must come from the host"
        status=1
    fi
    # Only ELF files have dynamic sections; the entry and the shell
    # helpers are text.
    [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    if readelf -d "$file" | grep -q -e '(RPATH)' -e '(RUNPATH)'; then
        echo "dist: $relative has a run path: its libraries must come from the entry's library path"
        status=1
    fi
    while IFS= read -r needed; do
        if is_host_provided "$needed"; then
            # A host without it, or with an older one, could not start the
            # bundle at all.
            echo "dist: $relative links $needed, which is the host's: it must be loaded at run time"
            status=1
        elif ! is_bundled "$needed"; then
            echo "dist: $needed (needed by $relative) is not bundled"
            status=1
        fi
    done < <(needed_of "$file")
done < <(find "$bundle/lib" -type f -print0 | sort -z)
exit $status
