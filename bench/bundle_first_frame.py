#!/usr/bin/env python3
"""Benchmark: start to first presented frame of the launcher bundle against
the launcher built in the build root, side by side on one Xvfb in one run.

Four ways of starting, taken in turn in every round:
  root binary   build/main/launcher inside the build root (scripts/in-root.sh)
  bundle, root  the bundle's entry inside the build root (the root binary's
                Mesa and C library: what the entry and the bundle cost)
  bundle, host  the bundle's entry on this host (its own C library, Mesa)
  loader, host  the bundle's loader started directly on this host, with the
                command line that the entry builds: what the entry costs

Mesa keeps compiled shaders in ~/.cache, which inside the root is a fresh
tmpfs on every start; set MESA_SHADER_CACHE_DISABLE=true to start the host's
cases cold as well.

The start is stamped by bash ($EPOCHREALTIME) just before it execs the
command, inside the root for the root's cases, so the sandbox's own start
is not counted. The first frame is the first moment the probes of
tests/host/screen.py see a painted launcher in Xvfb's frame buffer (polled
every millisecond). Each run is ended with SIGTERM and the screen must be
black again before the next one.

Usage (on the host, after `make build` and `make dist`):
  bench/bundle_first_frame.py [BUILD [ROUNDS]]   (default build/main, 15)
"""
import os
import pathlib
import shutil
import signal
import statistics
import subprocess
import sys
import time

PROJECT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(PROJECT / "tests" / "host"))
import screen  # noqa: E402

STAMP = 'echo "$EPOCHREALTIME" >"$0"; exec "$@"'


def main(argv):
    build = (PROJECT / (argv[1] if len(argv) > 1 else "build/main")).resolve()
    rounds = int(argv[2]) if len(argv) > 2 else 15
    binary = build / "launcher"
    tarballs = sorted((build / "dist").glob("launcher-*-linux-x86_64.tar.gz"))
    if not binary.exists() or not tarballs:
        sys.exit("bundle_first_frame: run `make build` and `make dist` first")

    # Everything the root's cases touch lies under the project, which the
    # root sees at the same path.
    work = build / "bench-bundle"
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir()
    subprocess.run(["tar", "-C", str(work), "-xzf", str(tarballs[-1])], check=True)
    (top,) = [p for p in work.iterdir() if p.is_dir()]
    root = work / "game root"
    shutil.copytree(PROJECT / "demo", root)
    stamp = work / "start-stamp"

    xvfb = screen.Xvfb()
    env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "SDL_VIDEO_DRIVER")}
    env["DISPLAY"] = xvfb.display
    in_root = [str(PROJECT / "scripts" / "in-root.sh")]
    root_env = dict(env, LAUNCHER_PASS_DISPLAY="1")
    lib = top / "lib"
    loader = [str(lib / "libc" / "ld-linux-x86-64.so.2"), "--library-path",
              "$ORIGIN:$ORIGIN/libc:$ORIGIN/cxx", str(lib / "launcher")]
    ways = {
        "root binary": (in_root + ["bash", "-c", STAMP, str(stamp), str(binary), str(root)],
                        root_env),
        "bundle, root": (in_root + ["bash", "-c", STAMP, str(stamp), str(top / "launcher"),
                                    str(root)], root_env),
        "bundle, host": (["bash", "-c", STAMP, str(stamp), str(top / "launcher"), str(root)], env),
        "loader, host": (["bash", "-c", STAMP, str(stamp), *loader, str(root)], env),
    }
    times = {name: [] for name in ways}
    try:
        for _ in range(rounds):
            for name, (command, command_env) in ways.items():
                times[name].append(first_frame(xvfb, command, command_env, stamp))
    finally:
        xvfb.stop()
        shutil.rmtree(work, ignore_errors=True)

    base = statistics.median(times["root binary"])
    print(f"start to first presented frame, {rounds} rounds (milliseconds)")
    for name, values in times.items():
        median = statistics.median(values)
        print(f"  {name:13} median {median * 1000:7.1f}  min {min(values) * 1000:7.1f}"
              f"  ratio to the root binary {median / base:.3f}")


def first_frame(xvfb, command, env, stamp):
    stamp.unlink(missing_ok=True)
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        seen = screen.wait_painted(xvfb, process, interval=0.001)
        painted_at = time.time() - (time.monotonic() - seen)
        started_at = float(stamp.read_text())
    finally:
        process.send_signal(signal.SIGTERM)
        process.wait(30)
    deadline = time.monotonic() + 30
    while screen.painted(xvfb) and time.monotonic() < deadline:
        time.sleep(0.01)
    return painted_at - started_at


if __name__ == "__main__":
    main(sys.argv)
