# Runtime choice of the launcher bundle: which C library and which C++
# runtime the program runs on, the host's or the bundle's. Whichever is
# newer wins, so that the bundle runs on hosts older than its build machine and
# a host whose graphics drivers need a newer runtime still gets it. Sourced
# by the bundle's entry script, by make-bundle.sh and by the tests; plain
# POSIX sh. Every variable here starts with rt_ or _rt_ (the entry runs all
# of this in a subshell, so none of them reaches the program). The
# functions leave their results in rt_ variables rather than print them: a
# command substitution would cost the entry a process each time.

# is_version TEXT: status 0 for a dotted number such as 2.36 or 3.4.30
# (at most nine digits a field, so that test(1) never overflows).
is_version() {
    case $1 in
    '' | *[!0-9.]* | .* | *. | *..* | *[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]*)
        return 1
        ;;
    esac
    return 0
}

# version_newer A B: status 0 when version A is newer than version B. Each
# field compares as a number (3.4.10 is newer than 3.4.9); a missing field
# counts as 0.
version_newer() {
    _rt_a=$1 _rt_b=$2
    while [ -n "$_rt_a$_rt_b" ]; do
        _rt_x=${_rt_a%%.*} _rt_y=${_rt_b%%.*}
        [ "${_rt_x:-0}" -gt "${_rt_y:-0}" ] && return 0
        [ "${_rt_x:-0}" -lt "${_rt_y:-0}" ] && return 1
        case $_rt_a in *.*) _rt_a=${_rt_a#*.} ;; *) _rt_a= ;; esac
        case $_rt_b in *.*) _rt_b=${_rt_b#*.} ;; *) _rt_b= ;; esac
    done
    return 1
}

# choose_one HOST BUNDLED: sets rt_choice to "host" when the host's version
# is known and not older than the bundle's, else to "bundled". An unknown or
# malformed host version (no such library, an unreadable file) means the
# bundle's.
choose_one() {
    if is_version "$1" && { ! is_version "$2" || ! version_newer "$2" "$1"; }; then
        rt_choice=host
    else
        rt_choice=bundled
    fi
}

# choose_runtime HOST_LIBC BUNDLED_LIBC HOST_GLIBCXX BUNDLED_GLIBCXX: sets
# rt_libc_choice and rt_cxx_choice, the C library's choice and the C++
# runtime's.
choose_runtime() {
    choose_one "$1" "$2"
    rt_libc_choice=$rt_choice
    choose_one "$3" "$4"
    rt_cxx_choice=$rt_choice
}

# libc_version_of LOADER: sets rt_libc to the glibc release of a dynamic
# loader, from the first line of its --version text ("ld.so (Debian GLIBC
# 2.36-9) stable release version 2.36."); empty when it does not run or
# says nothing of the kind.
libc_version_of() {
    rt_libc=
    _rt_out=$("$1" --version 2>/dev/null) || _rt_out=
    case $_rt_out in *"release version "*) ;; *) return 0 ;; esac
    _rt_out=${_rt_out#*release version }
    _rt_out=${_rt_out%%[!0-9.]*}
    _rt_out=${_rt_out%.}
    if is_version "$_rt_out"; then rt_libc=$_rt_out; fi
}

# glibcxx_version_of LIBRARY: sets rt_glibcxx to the highest GLIBCXX_
# symbol version that a libstdc++ defines (3.4.30 for GCC 12); empty when
# the file has none.
glibcxx_version_of() {
    rt_glibcxx=
    [ -r "$1" ] || return 0
    for _rt_v in $(LC_ALL=C grep -ao 'GLIBCXX_[0-9][0-9.]*' "$1" 2>/dev/null); do
        _rt_v=${_rt_v#GLIBCXX_}
        _rt_v=${_rt_v%.}
        is_version "$_rt_v" || continue
        if [ -z "$rt_glibcxx" ] || version_newer "$_rt_v" "$rt_glibcxx"; then rt_glibcxx=$_rt_v; fi
    done
}

# host_libstdcxx: sets rt_libstdcxx to the path of the host's
# libstdc++.so.6, as the dynamic loader's cache names it, else in the usual
# library directories; empty when the host has none.
host_libstdcxx() {
    for _rt_ldconfig in /sbin/ldconfig /usr/sbin/ldconfig; do
        [ -x "$_rt_ldconfig" ] || continue
        rt_libstdcxx=$("$_rt_ldconfig" -p 2>/dev/null |
            sed -n '/^[[:space:]]*libstdc++\.so\.6 (libc6,x86-64/{s/.* => //p;q;}')
        if [ -n "$rt_libstdcxx" ] && [ -e "$rt_libstdcxx" ]; then return 0; fi
    done
    for _rt_dir in /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu /usr/lib64 /lib64 /usr/lib /lib; do
        rt_libstdcxx=$_rt_dir/libstdc++.so.6
        if [ -e "$rt_libstdcxx" ]; then return 0; fi
    done
    rt_libstdcxx=
}

# host_runtime_choice: sets rt_libc_choice and rt_cxx_choice for this host
# against the bundle's own versions (bundled_libc, bundled_glibcxx).
host_runtime_choice() {
    libc_version_of /lib64/ld-linux-x86-64.so.2
    host_libstdcxx
    glibcxx_version_of "$rt_libstdcxx"
    choose_runtime "$rt_libc" "${bundled_libc:-}" "$rt_glibcxx" "${bundled_glibcxx:-}"
}
