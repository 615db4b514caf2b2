#!/bin/sh
# `make run`: builds the launcher and starts it on a scratch copy of the
# bundled demo game root (under the build directory, so running never
# touches the repository). With a display the window opens there, through
# the demo's start script. Without one, it runs in a private Xvfb, saves a
# screenshot of the first frames and quits.
#
# Usage: run-demo.sh [BUILD [-DLAUNCHER_NAME=VALUE...]]   (the build settings)
set -eu
. "$(dirname "$0")/demo-lib.sh"

build_dir=${1:-build/main}
[ $# = 0 ] || shift
build_launcher "$build_dir" "$@"
copy_demo_root demo-root
build=$BUILD
root=$ROOT
echo "Demo game root: $root (Disc 2 image for it: $root/disc2-demo.iso)"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    LAUNCHER="$build/launcher" exec "$root/start.sh"
fi

shot="$build/screenshots/make-run.png"
mkdir -p "$(dirname "$shot")"
trap stop_xvfb EXIT
start_xvfb
"$build/launcher" "$root" &
launcher_pid=$!
if wait_for_window >/dev/null; then
    sleep 1.5
    import -window root "$shot"
    echo "No display: ran under Xvfb; screenshot of the first frames: $shot"
else
    echo "No display: the launcher window did not appear under Xvfb" >&2
fi
kill "$launcher_pid" 2>/dev/null || true
wait "$launcher_pid" 2>/dev/null || true
