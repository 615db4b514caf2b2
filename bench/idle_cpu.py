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
  bench/idle_cpu.py --table [--reference OLD_LAUNCHER] [--rounds 2]
--table measures the launcher's costs one at a time, alternating in one run
with the references: the minimal program presenting every frame (the
floor of a loop that paints every vsync) and, with --reference, another
launcher binary (for example one built from an older commit): a still
window at 1280x800 on Xvfb, the same at 1184x740 under openbox (a
1366x768 laptop), a build that writes a line every 0.5 s, and the time
from a key press (sent with XTEST) to the first changed pixels (read with
XGetImage), median and worst of 50 presses each.
--renderer picks SDL's render driver for both (for example `software`, whose
vsync SDL reports off); the default is SDL's own choice. --offscreen runs
both on SDL's offscreen video driver instead of Xvfb, where the GL renderers
accept vsync but never wait for it.
"""
import argparse
import ctypes
import json
import os
import pathlib
import shutil
import statistics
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


# --- The table ---------------------------------------------------------

class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int)]


class XDisplay:
    """Keys sent with XTEST and pixels read with XGetImage, without a process
    per look, so that a look takes well under a millisecond."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.POINTER(XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFree.argtypes = [ctypes.c_void_p]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            sys.exit("cannot open display " + display)
        self.root = self.x11.XDefaultRootWindow(self.dpy)

    def region(self, x, y, w, h):
        image = self.x11.XGetImage(self.dpy, self.root, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return b""
        data = ctypes.string_at(image.contents.data, image.contents.bytes_per_line * h)
        self.x11.XFree(image.contents.data)
        self.x11.XFree(image)
        return data

    def key(self, name):
        code = self.x11.XKeysymToKeycode(self.dpy, self.x11.XStringToKeysym(name.encode()))
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        self.x11.XFlush(self.dpy)


def table_root(scratch, build_lines):
    """A copy of the demo game root; with `build_lines`, a disc image chosen
    and a build script that writes a line every 0.5 s for a minute."""
    root = scratch / "demo-root"
    shutil.rmtree(root, ignore_errors=True)
    shutil.copytree(REPO / "demo", root)
    (root / "private").mkdir(exist_ok=True)
    settings = {"checkUpdates": False}
    if build_lines:
        disc = root / "disc.iso"
        disc.write_bytes(b"disc image")
        settings["game_source"] = str(disc)
        script = root / "build_game.sh"
        script.write_text("#!/bin/sh\ni=0\nwhile [ $i -lt 120 ]; do echo \"line $i\"; "
                          "sleep 0.5; i=$((i + 1)); done\n")
        script.chmod(0o755)
    (root / "private" / "launcher.json").write_text(json.dumps(settings))
    return root


class Session:
    """One program on a fresh Xvfb (with openbox when `managed`)."""

    def __init__(self, command, size, managed, env_extra=None):
        self.xvfb = Xvfb(size)
        self.env = dict(os.environ, DISPLAY=self.xvfb.display, SDL_VIDEO_DRIVER="x11",
                        SDL_AUDIO_DRIVER="dummy", **(env_extra or {}))
        self.env.pop("WAYLAND_DISPLAY", None)
        self.wm = None
        if managed:
            self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(0.5)
        self.process = subprocess.Popen(command, env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, pass_fds=())
        if not wait_for_window(self.process.pid, self.xvfb.display, time.monotonic() + 30):
            self.stop()
            sys.exit(f"{command[0]} showed no window")
        time.sleep(1.5)  # past start-up and a new window's first frames

    def window(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                str(self.process.pid)], env=self.env, capture_output=True,
                               text=True).stdout.split()
        return found[-1] if found else None

    def cpu_over(self, seconds):
        before, start = cpu_seconds(self.process.pid), time.monotonic()
        time.sleep(seconds)
        return (cpu_seconds(self.process.pid) - before) / (time.monotonic() - start)

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        if self.wm:
            self.wm.terminate()
            self.wm.wait(10)
        self.xvfb.stop()


def start_build(session):
    """Clicks the sidebar's Build Game button (the canvas at 2x)."""
    subprocess.run(["xdotool", "mousemove", "--window", session.window(), "136", "694",
                    "click", "1"], env=session.env, check=True)
    time.sleep(1)
    # The pointer leaves the button, so that its hover does not change.
    subprocess.run(["xdotool", "mousemove", "1270", "10"], env=session.env, check=True)
    time.sleep(0.5)


def key_latencies(session, presses):
    """Milliseconds from each Down key to the first changed pixels of the
    Game tab's rows."""
    x = XDisplay(session.xvfb.display)
    subprocess.run(["xdotool", "windowfocus", "--sync", session.window()], env=session.env)
    area = (304, 360, 920, 240)  # the rows, at 2x
    found = []
    for _ in range(presses):
        before = x.region(*area)
        start = time.monotonic()
        x.key("Down")
        while x.region(*area) == before:
            if time.monotonic() - start > 2:
                break
        found.append(1000 * (time.monotonic() - start))
        time.sleep(0.1)
    return found


def table(args):
    floor = [str(args.build / "bench" / "startup_first_frame"), "--child", "minimal-idle"]
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="idle-table-"))
    programs = {"launcher": args.launcher}
    if args.reference:
        programs["reference"] = args.reference
    results = {}

    def add(row, name, value):
        results.setdefault(row, {}).setdefault(name, []).append(value)

    try:
        for _ in range(args.rounds):
            for name, binary in programs.items():
                for row, size, managed in (("still 1280x800", "1280x800", False),
                                           ("still 1184x740 openbox", "1366x768", True)):
                    s = Session([binary, str(table_root(scratch, False))], size, managed)
                    try:
                        add(row, name, s.cpu_over(args.seconds))
                    finally:
                        s.stop()
                s = Session([binary, str(table_root(scratch, True))], "1280x800", False)
                try:
                    start_build(s)
                    add("build line every 0.5 s", name, s.cpu_over(args.seconds))
                finally:
                    s.stop()
                s = Session([binary, str(table_root(scratch, False))], "1280x800", False)
                try:
                    for ms in key_latencies(s, args.presses // args.rounds):
                        add("key to changed pixels", name, ms)
                finally:
                    s.stop()
            s = Session(floor, "1280x800", False)
            try:
                add("still 1280x800", "every-vsync floor", s.cpu_over(args.seconds))
            finally:
                s.stop()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    for row, by_name in results.items():
        for name, values in by_name.items():
            if row == "key to changed pixels":
                print(f"{row:26} {name:18} median {statistics.median(values):6.1f} ms, "
                      f"worst {max(values):6.1f} ms of {len(values)}")
            else:
                print(f"{row:26} {name:18} {100 * statistics.median(values):6.2f}% of a core "
                      f"(median of {len(values)})")
    still = results.get("still 1280x800", {})
    if "launcher" in still and "every-vsync floor" in still:
        floor_load = statistics.median(still["every-vsync floor"])
        if floor_load > 0:
            print(f"still 1280x800: launcher at "
                  f"{statistics.median(still['launcher']) / floor_load:.3f}x the every-vsync floor")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=pathlib.Path, default=REPO / "build" / "main")
    parser.add_argument("--launcher", help="launcher binary (default: BUILD/launcher)")
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--renderer", action="append", default=None)
    parser.add_argument("--offscreen", action="store_true")
    parser.add_argument("--table", action="store_true")
    parser.add_argument("--reference", help="another launcher binary to alternate with (--table)")
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--presses", type=int, default=50)
    args = parser.parse_args()
    args.launcher = args.launcher or str(args.build / "launcher")
    if args.table:
        table(args)
        return
    for renderer in args.renderer or [""]:
        measure(args, renderer)


if __name__ == "__main__":
    main()
