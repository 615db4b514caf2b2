#!/bin/sh
# Demo build script: stands in for the port's real one. It takes the path
# of a Disc 2 image, talks about twenty seconds the way a real build does
# (one line redrawn with carriage returns), and then writes the runner.
set -eu

if [ $# -ne 1 ]; then
    echo "usage: build_game.sh DISC2.iso" >&2
    exit 2
fi
disc=$1
root=$(cd "$(dirname "$0")" && pwd)
if [ ! -f "$disc" ]; then
    echo "Build failed: cannot read disc image $disc"
    exit 1
fi

echo "Reading disc image $(basename "$disc")"
sleep 1
echo "Extracting default.xbe"
sleep 1
i=0
while [ $i -le 100 ]; do
    printf '\rExtracting game files: %3d%%' $i
    sleep 0.08
    i=$((i + 5))
done
printf '\n'
for step in "Analysing functions" "Recompiling 4096 functions" "Compiling shaders" \
    "Linking recomp_program_runner"; do
    echo "$step"
    sleep 3
done

mkdir -p "$root/build/recomp-program"
cat >"$root/build/recomp-program/recomp_program_runner" <<'RUNNER'
#!/bin/sh
echo "The demo game would start here (built from $(cat "$(dirname "$0")/disc-name"))."
RUNNER
basename "$disc" >"$root/build/recomp-program/disc-name"
chmod +x "$root/build/recomp-program/recomp_program_runner"
echo "Build finished"
