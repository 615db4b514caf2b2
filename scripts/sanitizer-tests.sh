#!/bin/sh
# The in-process test programs (tests_core ... tests_app) built and run
# twice more: under AddressSanitizer with UndefinedBehaviorSanitizer
# (build/asan) and under ThreadSanitizer (build/tsan). Only the project's
# code and tests are instrumented; SDL is the one MAIN_BUILD built, reused
# through its CMake package, and Mesa is the system's. A report fails the
# run; the suppressions in tests/sanitizers/ name frames of SDL's or Mesa's
# own code only.
#
# Usage: sanitizer-tests.sh MAIN_BUILD [JOBS [-DLAUNCHER_NAME=VALUE...]]
#   (the -D options are the project's build settings, as make passes them)
#   SANITIZERS  which runs, in order (default "address thread")
set -eu
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
main_build=$(cd "${1:?usage: sanitizer-tests.sh MAIN_BUILD [JOBS]}" && pwd)
jobs=${2:-$(nproc)}
if [ $# -ge 2 ]; then shift 2; else shift $#; fi
supp=$source_dir/tests/sanitizers
sanitizers=${SANITIZERS:-address thread}

log() { printf 'sanitizer-tests: %s\n' "$*" >&2; }

# SDL as the main build made it: its CMake package, when that build used
# the vendored source.
sdl_args=
if [ -f "$main_build/_deps/sdl-build/SDL3Config.cmake" ]; then
    sdl_args="-DLAUNCHER_SYSTEM_SDL=ON -DSDL3_DIR=$main_build/_deps/sdl-build"
fi

# Mesa's libraries, loaded from the start so that they stay loaded to the
# end. SDL unloads them at SDL_Quit; what they still held then would be
# reported as lost from a library that is gone, with no frame to name.
# Loaded for good, it stays reachable from their own data.
mesa_preload=
multiarch=$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)
for lib in libEGL.so.1 libEGL_mesa.so.0 libGL.so.1 libGLX_mesa.so.0 libGLESv2.so.2 dri/swrast_dri.so; do
    path=/usr/lib/$multiarch/$lib
    [ -e "$path" ] && mesa_preload="$mesa_preload${mesa_preload:+ }$path"
done

# Tests that time the frame loop against the display's refresh: under
# ThreadSanitizer a frame can take longer than a refresh, so a renderer whose
# vsync does not pace cannot be told from one that does. They run in the
# main and the AddressSanitizer runs.
tsan_timed='^FramePacing\.LoopStaysNearTheRefreshRateWithoutWorkingVsync$'

programs="tests_core tests_settings tests_tasks tests_ui tests_screens tests_app launcher"

for sanitizer in $sanitizers; do
    case $sanitizer in
    address) dir=asan exclude= ;;
    thread) dir=tsan exclude=$tsan_timed ;;
    *) log "unknown sanitizer $sanitizer"; exit 2 ;;
    esac
    build=$source_dir/build/$dir
    log "$sanitizer: configuring and building $build"
    # shellcheck disable=SC2086 # sdl_args is a list of words
    cmake -S "$source_dir" -B "$build" -G Ninja "$@" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DLAUNCHER_SANITIZE="$sanitizer" -DLAUNCHER_BUILD_BENCHMARKS=OFF -DLAUNCHER_FUZZ=OFF \
        $sdl_args >"$build.configure.log" 2>&1 || { cat "$build.configure.log" >&2; exit 1; }
    # shellcheck disable=SC2086 # one word per target
    cmake --build "$build" -j "$jobs" --target $programs demo_disc make_disc_image
    # A report ends the process with a failure status: UBSan's at once,
    # ASan's and TSan's at the end (every report of the test is printed).
    # verify_asan_link_order=0: the preloaded libraries come before the
    # sanitizer's runtime, which still serves every allocation.
    LD_PRELOAD="$mesa_preload" \
    ASAN_OPTIONS="detect_leaks=1:verify_asan_link_order=0:strict_string_checks=1:detect_stack_use_after_return=1" \
    LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp" \
    TSAN_OPTIONS="suppressions=$supp/tsan.supp:print_suppressions=0:second_deadlock_stack=1" \
        ctest --test-dir "$build" --output-on-failure -j "$jobs" ${exclude:+-E "$exclude"}
    log "$sanitizer: passed"
done
