#!/usr/bin/env python3
"""Idle CPU of the launcher against the minimal SDL program, side by side.

Both run at once on one private Xvfb: the launcher on a copy of the demo
game root, showing its first tab and left alone, and the minimal program of
bench/startup_first_frame.cpp (`--child minimal-idle`: the same window,
cleared and presented every frame, paced like the launcher). Once both have
painted, the CPU time each uses over the same seconds is read from /proc;
the figure is the ratio, which the machine's load affects far less than the
absolute numbers.

Usage (on the build machine, from the repository, after `make build`):
  bench/idle_cpu.py [--build build/main] [--launcher PATH]
      [--seconds 5] [--renderer NAME ...] [--offscreen]
--renderer picks SDL's render driver for both (for example `software`, whose
vsync SDL reports off); the default is SDL's own choice. --offscreen runs
both on SDL's offscreen video driver instead of Xvfb, where the GL renderers
accept vsync but never wait for it.
"""
import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

REPO = pathlib.Path(__file__).resolve().parent.parent
TICKS = os.sysconf("SC_CLK_TCK")

sys.dont_write_bytecode = True  # nothing left behind in the source tree
sys.path.insert(0, str(REPO / "tests" / "e2e"))
from e2e_test import Xvfb  # noqa: E402  (the private X server of the end-to-end tests)


def cpu_seconds(pid):
    """User plus system time of a live process."""
    fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(") ", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def wait_for_window(pid, display, deadline):
    """Waits until the process shows a window (its first frame is up soon
    after); returns False at the deadline."""
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                               env=dict(os.environ, DISPLAY=display),
                               capture_output=True, text=True)
        if found.stdout.strip():
            return True
        time.sleep(0.05)
    return False


def measure(args, renderer):
    video = "offscreen" if args.offscreen else "x11"
    env = dict(os.environ, SDL_VIDEO_DRIVER=video, SDL_AUDIO_DRIVER="dummy")
    env.pop("WAYLAND_DISPLAY", None)
    if renderer:
        env["SDL_RENDER_DRIVER"] = renderer
    xvfb = None if args.offscreen else Xvfb()
    env["DISPLAY"] = xvfb.display if xvfb else ""
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="idle-cpu-"))
    root = scratch / "demo-root"
    shutil.copytree(REPO / "demo", root)
    minimal_read, minimal_write = os.pipe()
    minimal_env = dict(env, FIRST_FRAME_FD=str(minimal_write))
    children = {}
    try:
        children["launcher"] = subprocess.Popen([args.launcher, str(root)], env=env,
                                                stdout=subprocess.DEVNULL)
        children["minimal"] = subprocess.Popen(
            [str(args.build / "bench" / "startup_first_frame"), "--child", "minimal-idle"],
            env=minimal_env, pass_fds=(minimal_write,))
        os.close(minimal_write)
        deadline = time.monotonic() + 60
        if os.read(minimal_read, 1) != b"\x01":
            sys.exit("the minimal program presented no frame")
        # An offscreen window cannot be seen; the warm-up below covers it.
        if xvfb and not wait_for_window(children["launcher"].pid, xvfb.display, deadline):
            sys.exit("the launcher showed no window")
        # Past start-up (pictures, the start-up update check) into the idle
        # state the figure is about.
        time.sleep(1.0)
        before = {name: cpu_seconds(p.pid) for name, p in children.items()}
        start = time.monotonic()
        time.sleep(args.seconds)
        after = {name: cpu_seconds(p.pid) for name, p in children.items()}
        wall = time.monotonic() - start
    finally:
        for p in children.values():
            p.terminate()
        for p in children.values():
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
        os.close(minimal_read)
        if xvfb:
            xvfb.stop()
        shutil.rmtree(scratch, ignore_errors=True)
    load = {name: (after[name] - before[name]) / wall for name in children}
    ratio = load["launcher"] / load["minimal"] if load["minimal"] > 0 else float("inf")
    print(f"{video}, renderer {renderer or 'default'}: launcher {100 * load['launcher']:.1f}% of a core, "
          f"minimal {100 * load['minimal']:.1f}%, ratio {ratio:.1f}x over {wall:.1f} s")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=pathlib.Path, default=REPO / "build" / "main")
    parser.add_argument("--launcher", help="launcher binary (default: BUILD/launcher)")
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--renderer", action="append", default=None)
    parser.add_argument("--offscreen", action="store_true")
    args = parser.parse_args()
    args.launcher = args.launcher or str(args.build / "launcher")
    for renderer in args.renderer or [""]:
        measure(args, renderer)


if __name__ == "__main__":
    main()
