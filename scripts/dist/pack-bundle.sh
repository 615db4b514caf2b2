#!/bin/bash
# Packs a built launcher into its bundle: gathers the program, SDL, the C
# library with its loader and the C++ runtime (all of its DT_NEEDED closure;
# the host's libraries of host-provided.txt are never taken), strips them,
# checks the closure and writes OUT/launcher-VERSION-linux-x86_64.tar.gz.
# The last line printed is the tarball's path. A failed run, wherever it
# fails, leaves no tarball and no scraps in OUT: everything is staged in
# OUT and the tarball is written under a hidden name and renamed at the end.
#
# With DESKTOP, a folder holding the desktop entry template and its icon
# slot (the build's desktop/ folder, one entry of one application id), those
# files go into the bundle's desktop/ folder.
#
# Usage: pack-bundle.sh PROGRAM VERSION OUT [DESKTOP]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# = 3 ] || [ $# = 4 ] || { echo "usage: pack-bundle.sh PROGRAM VERSION OUT [DESKTOP]" >&2; exit 2; }
program=$1 version=$2 out=$3 desktop=${4:-}
name=launcher-$version-linux-x86_64

fail() {
    echo "dist: $*" >&2
    exit 1
}
[ -f "$program" ] || fail "no program at $program"
if [ -n "$desktop" ]; then
    compgen -G "$desktop/*.desktop" >/dev/null || fail "no desktop entry in $desktop"
    # One application id, one entry: a second would be an earlier build's.
    entries=("$desktop"/*.desktop)
    [ ${#entries[@]} = 1 ] || fail "more than one desktop entry in $desktop: ${entries[*]##*/}"
fi

stage=
partial=$out/.$name.tar.gz.partial
trap 'rm -rf "$stage" "$partial"' EXIT
trap 'echo "dist: making the bundle failed (see above); no bundle written" >&2' ERR
# A signal ends the run through the EXIT trap.
trap 'exit 1' HUP INT TERM
mkdir -p "$out"
stage=$(mktemp -d "$out/.stage.XXXXXX")
top=$stage/$name
mkdir -p "$top/lib/libc" "$top/lib/cxx"

# The C library's shared libraries. All of them are bundled, not only those
# the launcher needs: the host's graphics drivers and their libraries often
# need libpthread, libdl or librt, and under the bundled loader they must
# get the bundled C library's, not the host's older ones.
glibc_libraries=(libc.so.6 libm.so.6 libmvec.so.1 libpthread.so.0 libdl.so.2 librt.so.1
    libresolv.so.2 libutil.so.1 libanl.so.1 libnsl.so.1 libBrokenLocale.so.1
    libc_malloc_debug.so.0 libthread_db.so.1 libnss_files.so.2 libnss_dns.so.2
    libnss_compat.so.2 libnss_hesiod.so.2)

# Where each bundled library goes: the C library's own in lib/libc (used
# only with the bundled loader), the C++ runtime in lib/cxx (used only when
# it is the newer), everything else in lib.
place_of() {
    local library
    for library in ld-linux-x86-64.so.2 "${glibc_libraries[@]}"; do
        [ "$1" != "$library" ] || { echo libc && return; }
    done
    case $1 in
    libstdc++.so.6 | libgcc_s.so.1) echo cxx ;;
    *) echo . ;;
    esac
}

. "$here/elf.sh"

# The loader resolves every name of the closure once (ldd); the walk over
# the NEEDED entries then decides what is bundled, so that libraries needed
# only by the host-provided ones stay out.
declare -A path_of
while read -r soname arrow path _; do
    case $soname in /*) path_of[${soname##*/}]=$soname ;; esac # the loader
    [ "$arrow" = "=>" ] || continue
    [ "$path" != "not" ] || fail "$soname, needed by the launcher, is not installed on this machine"
    path_of[$soname]=$path
done < <(ldd "$program")

declare -A seen
queue=("$program")
while [ ${#queue[@]} -gt 0 ]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    while IFS= read -r needed; do
        [ -z "${seen[$needed]:-}" ] || continue
        seen[$needed]=1
        is_host_provided "$needed" && continue
        source_path=${path_of[$needed]:-}
        [ -n "$source_path" ] || fail "ldd does not resolve $needed"
        cp -L "$source_path" "$top/lib/$(place_of "$needed")/$needed"
        queue+=("$source_path")
    done < <(needed_of "$file")
done
cp -L /lib64/ld-linux-x86-64.so.2 "$top/lib/libc/ld-linux-x86-64.so.2"
libc_dir=$(dirname "${path_of[libc.so.6]}")
for library in "${glibc_libraries[@]}"; do
    [ -e "$top/lib/libc/$library" ] || cp -L "$libc_dir/$library" "$top/lib/libc/$library"
done
cp "$program" "$top/lib/launcher"
# The build's run path (where it found SDL) would be searched before the
# entry's library path on every start.
printf 'file(RPATH_REMOVE FILE "%s")\n' "$top/lib/launcher" >"$stage/remove-rpath.cmake"
cmake -P "$stage/remove-rpath.cmake" >/dev/null
rm "$stage/remove-rpath.cmake"
find "$top/lib" -type f -exec strip --strip-unneeded {} +

# The entry and its runtime choice, with the bundle's own versions.
. "$here/runtime.sh"
libc_version_of "$top/lib/libc/ld-linux-x86-64.so.2"
glibcxx_version_of "$top/lib/cxx/libstdc++.so.6"
bundled_libc=$rt_libc bundled_glibcxx=$rt_glibcxx
[ -n "$bundled_libc" ] || fail "the bundled loader does not tell its C library version"
[ -n "$bundled_glibcxx" ] || fail "the bundled libstdc++ has no GLIBCXX_ version"
install -m 755 "$here/launcher" "$top/launcher"
{
    cat "$here/runtime.sh"
    echo
    echo "# The bundle's own versions, written by make-bundle.sh."
    echo "bundled_libc=$bundled_libc"
    echo "bundled_glibcxx=$bundled_glibcxx"
} >"$top/lib/runtime.sh"
cp "$here/host-provided.txt" "$top/lib/host-provided.txt"
if [ -n "$desktop" ]; then
    mkdir "$top/desktop"
    cp "$desktop"/*.desktop "$desktop"/*.png "$top/desktop/"
fi

"$here/check-closure.sh" "$top" || fail "the closure check failed; no bundle written"
# What the entry checks the files against when the loader cannot load the
# program, to name a damaged one.
(cd "$top/lib" && find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort | xargs sha256sum >SHA256SUMS)

tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner -cf - "$name" | gzip -9n >"$partial"
mv "$partial" "$out/$name.tar.gz"
echo "dist: C library $bundled_libc, GLIBCXX $bundled_glibcxx, $(du -k "$out/$name.tar.gz" | cut -f1) KiB"
echo "$out/$name.tar.gz"
