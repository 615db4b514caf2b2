#!/bin/sh
# Screenshots of every tab: the real launcher on a scratch copy of the demo
# game root, in a private Xvfb, tabs switched with the keyboard through
# xdotool. Usage: scripts/screenshot.sh OUTDIR [BUILD_DIR]
# Set SCREENSHOT_BUILT=1 to photograph a game root whose game is built.
set -eu
out=${1:?usage: screenshot.sh OUTDIR [BUILD_DIR]}
. "$(dirname "$0")/demo-lib.sh"

build_launcher "${2:-build/main}"
mkdir -p "$out"
out=$(cd "$out" && pwd)
copy_demo_root screenshot-root
build=$BUILD
root=$ROOT
# A chosen disc and no update check keep the pictures steady.
printf '{\n  "checkUpdates": false,\n  "game_source": "%s"\n}\n' "$root/disc2-demo.iso" \
    >"$root/private/launcher.json"
if [ "${SCREENSHOT_BUILT:-0}" = 1 ]; then
    mkdir -p "$root/build/recomp-program"
    printf '#!/bin/sh\n' >"$root/build/recomp-program/recomp_program_runner"
    chmod +x "$root/build/recomp-program/recomp_program_runner"
fi

# Starts the launcher on the root (behind the command words given, such as
# env with settings), focuses its window and lets its first frames settle.
start_launcher() {
    "$@" "$build/launcher" "$root" &
    launcher_pid=$!
    window=$(wait_for_window)
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    sleep 1
}

# Set before the trap can run: under set -u the trap would otherwise stop at
# an unset pid (a failure before the first start) and leave Xvfb running.
launcher_pid=
stop_launcher() {
    if [ -n "$launcher_pid" ]; then
        kill "$launcher_pid" 2>/dev/null || true
        wait "$launcher_pid" 2>/dev/null || true
    fi
}
trap 'stop_launcher; stop_xvfb' EXIT
start_xvfb
start_launcher
for name in game video audio gameplay updates; do
    import -window root "$out/$name.png"
    echo "$out/$name.png"
    xdotool key --clearmodifiers e
    sleep 0.5
done

# The Video tab with Lighting selected: its description on the footer's
# three lines. The pointer rests on the header, so no row is hovered.
xdotool mousemove --window "$window" 4 4
xdotool key --clearmodifiers e Down Down Down Down Down Down Down Down
sleep 0.5
import -window root "$out/video-lighting.png"
echo "$out/video-lighting.png"

# The first screen a newcomer sees: no disc chosen, nothing built.
stop_launcher
settings=$root/private/launcher.json
cp "$settings" "$build/screenshot-settings.json"
printf '{\n  "checkUpdates": false\n}\n' >"$settings"
start_launcher
import -window root "$out/first-screen.png"
echo "$out/first-screen.png"

# The free-space refusal: a (sparse) disc image far larger than the drive's
# free space, and one press of Build Game.
stop_launcher
huge=$build/screenshot-huge-disc.iso
rm -f "$huge"
"$build/tools/disc_image/make_disc_image" "$huge" --size 15000000000000 # a Disc 2, sparse
printf '{\n  "checkUpdates": false,\n  "game_source": "%s"\n}\n' "$huge" >"$settings"
start_launcher
xdotool mousemove --window "$window" 136 694 click 1 # the sidebar's Build Game
sleep 0.5
import -window root "$out/low-space.png"
echo "$out/low-space.png"
rm -f "$huge"
cp "$build/screenshot-settings.json" "$settings"

# The disc picker, as it opens where no system file dialog exists: a home
# with a few (sparse) disc images, no zenity on PATH and no session bus.
stop_launcher
home=$build/screenshot-home
nozenity=$build/screenshot-bin
rm -rf "$home" "$nozenity"
mkdir -p "$home/.config" "$home/Downloads/Backups" "$home/Desktop" "$nozenity"
printf 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n' >"$home/.config/user-dirs.dirs"
# Written by the build's image writer: whole-disc dumps and a bare
# partition, sparse at their real sizes, one of them the wrong disc.
image=$build/tools/disc_image/make_disc_image
"$image" "$home/Downloads/Valdremoscrix 2 Disc 2 (Europe).iso" --offset 0xFD90000 --size 4724464025
"$image" "$home/Downloads/Backups/disc2-redump.xiso" --size 7838695424
"$image" "$home/Desktop/DISC2.ISO" --offset 0xFD90000 --disc 1/2 --size 4724464025
long="Valdremoscrix 2 Zenthora - Disc 2 of 2 (Europe) (En,Fr,De,Es,It) [Redump verified dump, second layer intact]"
"$image" "$home/Downloads/$long.iso" --size 7838695424
touch -d '1 day ago' "$home/Downloads/$long.iso"
touch -d '3 days ago' "$home/Downloads/Backups/disc2-redump.xiso"
touch -d '2 weeks ago' "$home/Desktop/DISC2.ISO"
touch -d '1 month ago' "$root/disc2-demo.iso"
for program in /usr/bin/*; do
    [ "${program##*/}" = zenity ] || ln -s "$program" "$nozenity/${program##*/}"
done
start_launcher env HOME="$home" PATH="$nozenity" DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
xdotool key --clearmodifiers Return # "Disc 2 ISO": the dialog fails, the picker opens
sleep 1
xdotool key --clearmodifiers Down # to the long name: the footer gives its path
sleep 0.5
import -window root "$out/picker.png"
echo "$out/picker.png"

# The build log viewer after a failed build: a build script that talks the
# way a recompiling build does and then stops on an error.
kill "$launcher_pid" 2>/dev/null || true
wait "$launcher_pid" 2>/dev/null || true
cat >"$root/build_game.sh" <<'SCRIPT'
#!/bin/sh
echo "Reading disc image $(basename "$1")"
echo "Extracting default.xbe"
printf '\rExtracting game files: %3d%%' 0 35 70 100
printf '\n'
i=1
while [ "$i" -le 2400 ]; do
    printf 'Recompiling function %d of 4096: sub_%08X\n' "$i" $((0x82000000 + i * 64))
    i=$((i + 1))
done
echo "error: sub_82025A40: unknown instruction 0x7C0004AC at 0x82025A58 (lvlx128 with a vector register past v127, which the recompiler does not know)"
echo "Build failed: recompilation stopped at function 2401 of 4096"
exit 1
SCRIPT
chmod +x "$root/build_game.sh"
start_launcher
xdotool key --clearmodifiers Down Return # "Build Game": it fails at once
sleep 2
xdotool key --clearmodifiers l
sleep 1
import -window root "$out/build-log.png"
echo "$out/build-log.png"

# The first screen and the Video tab in each language, as the environment
# asks for it ("pt_BR" for pt-BR), the pointer on the header.
stop_launcher
for code in de fr es it pt-BR; do
    start_launcher env LANGUAGE="$(echo "$code" | tr - _)"
    xdotool mousemove --window "$window" 4 4
    sleep 0.5
    import -window root "$out/lang-$code-game.png"
    echo "$out/lang-$code-game.png"
    xdotool key --clearmodifiers e
    sleep 0.5
    import -window root "$out/lang-$code-video.png"
    echo "$out/lang-$code-video.png"
    stop_launcher
done
