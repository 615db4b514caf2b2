#!/bin/sh
# Example start script for a port: runs the launcher from the game root and,
# when it exits with status 0 ("Start Game"), runs the game. Any other
# status means the player quit or something failed, and nothing is started.
root=$(cd "$(dirname "$0")" && pwd)
launcher=${LAUNCHER:-"$root/launcher"}

"$launcher" "$root" || exit $?
exec "$root/build/recomp-program/recomp_program_runner" "$@"
