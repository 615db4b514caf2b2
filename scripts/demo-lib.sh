PROJECT=$(cd "$(dirname "$0")/.." && pwd)
# Shared by the scripts that run the launcher on a copy of the demo game
# root, with a display or in a private X server.

# build_launcher BUILD_DIR [-DNAME=VALUE...]: configures (with those
# build settings) and builds the launcher and the demo's disc image, and
# sets BUILD to the build directory's absolute path.
build_launcher() {
    dir=$1
    shift
    cmake -S "$PROJECT" -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" --target launcher demo_disc demo_manifest make_disc_image >/dev/null
    BUILD=$(cd "$dir" && pwd)
}

# copy_demo_root NAME: a fresh copy of demo/ at $BUILD/NAME, with the disc
# image and its manifest written by the build, path in ROOT.
copy_demo_root() {
    ROOT="$BUILD/$1"
    rm -rf "$ROOT"
    cp -a "$PROJECT/demo" "$ROOT"
    cp "$BUILD/demo/disc2-demo.iso" "$ROOT/disc2-demo.iso"
    cp "$BUILD/demo/disc-manifest.txt" "$ROOT/tools/disc-manifest.txt"
}

# start_xvfb sets DISPLAY to a free display of a new Xvfb (1280x800) and
# XVFB_PID; stop_xvfb ends it.

start_xvfb() {
    xvfb_fifo=$(mktemp -u)
    mkfifo "$xvfb_fifo"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$xvfb_fifo" >/dev/null 2>&1 &
    XVFB_PID=$!
    read -r xvfb_display <"$xvfb_fifo"
    rm -f "$xvfb_fifo"
    DISPLAY=":$xvfb_display"
    export DISPLAY
}

stop_xvfb() {
    if [ -n "${XVFB_PID:-}" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
        XVFB_PID=
    fi
}

# wait_for_window: prints the X id of the launcher's window once it is
# mapped (up to about 10 seconds).
wait_for_window() {
    i=0
    while [ $i -lt 100 ]; do
        id=$(xdotool search --onlyvisible --name 'Valdremoscrix 2 Zenthora' 2>/dev/null | head -n 1)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}
