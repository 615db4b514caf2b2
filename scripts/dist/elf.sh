# Helpers of pack-bundle.sh and check-closure.sh (bash): the host-provided
# list and the DT_NEEDED entries of an ELF file.

# The patterns of host-provided.txt, one array element each.
mapfile -t host_provided < <(grep -v -e '^#' -e '^[[:space:]]*$' "$(dirname "${BASH_SOURCE[0]}")/host-provided.txt")

# is_host_provided NAME: status 0 when the host must provide library NAME.
is_host_provided() {
    local pattern
    for pattern in "${host_provided[@]}"; do
        # shellcheck disable=SC2053 # the list holds patterns
        [[ $1 == $pattern ]] && return 0
    done
    return 1
}

# needed_of FILE: the library names in FILE's DT_NEEDED entries, one a line.
needed_of() {
    readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'
}
