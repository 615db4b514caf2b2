#!/bin/bash
# Closure check of an unpacked launcher bundle: every library that the
# program or a bundled library names in its DT_NEEDED entries is in the
# bundle (lib/, lib/libc/, lib/cxx/) or on the host-provided list, and
# nothing on that list is bundled. Prints what is wrong and fails.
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
    while IFS= read -r needed; do
        if ! is_bundled "$needed" && ! is_host_provided "$needed"; then
            echo "dist: $needed (needed by $relative) is neither bundled nor host-provided"
            status=1
        fi
    done < <(needed_of "$file")
done < <(find "$bundle/lib" -type f -print0 | sort -z)
exit $status
