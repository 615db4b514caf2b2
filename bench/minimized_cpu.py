#!/usr/bin/env python3
"""CPU of a minimized launcher against a visible one, side by side, and how
soon a restored launcher paints again.

Two launchers run at once on one private Xvfb with a window manager
(openbox), each on its own copy of the demo game root and left alone; one
is minimized through the window manager. The CPU time each uses over the
same seconds is read from /proc; the figure is the ratio, which the
machine's load affects far less than the absolute numbers.

Then the minimized one is restored and minimized again a number of times;
each time the delay from its window being mapped to its first painted pixel
is taken (X calls through ctypes, a millisecond apart), with the window
manager's restore animation turned off. A window that is
mapped but not yet painted is black in Xvfb; one calibration round with the
launcher stopped checks that, since the delays mean nothing otherwise.

Usage (from the repository, on the host):
  bench/minimized_cpu.py [--build build/main] [--launcher PATH]
      [--seconds 10] [--restores 20] [--steam]
--steam starts both in Steam mode (fullscreen).
"""
import argparse
import ctypes
import os
import pathlib
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

REPO = pathlib.Path(__file__).resolve().parent.parent
TICKS = os.sysconf("SC_CLK_TCK")
TITLE = "Valdremoscrix 2 Zenthora"

sys.dont_write_bytecode = True  # nothing left behind in the source tree
sys.path.insert(0, str(REPO / "tests" / "e2e"))
from e2e_test import Xvfb  # noqa: E402  (the private X server of the end-to-end tests)


def cpu_seconds(pid):
    """User plus system time of a live process."""
    fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(") ", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XImageHead(ctypes.Structure):
    """The first fields of an XImage: enough to reach its pixels."""
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_uint8))]


class XProbe:
    """Map state and one pixel of a window, straight from the X server."""
    IS_VIEWABLE = 2
    Z_PIXMAP = 2

    def __init__(self, display):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                                ctypes.POINTER(XWindowAttributes)]
        self.x.XGetImage.restype = ctypes.POINTER(XImageHead)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XSetErrorHandler.argtypes = [ctypes.c_void_p]
        # XGetImage of a window that is being unmapped fails; the probe then
        # reads "not painted" instead of ending the program.
        self.ignore_errors = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p,
                                              ctypes.c_void_p)(lambda d, e: 0)
        self.x.XSetErrorHandler(ctypes.cast(self.ignore_errors, ctypes.c_void_p))
        self.display = self.x.XOpenDisplay(display.encode())
        if not self.display:
            sys.exit("cannot open the X display")

    def viewable(self, window):
        attributes = XWindowAttributes()
        if not self.x.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)):
            return False
        return attributes.map_state == self.IS_VIEWABLE

    def painted(self, window, x, y):
        """Whether the window's pixel (x, y) is anything but black."""
        image = self.x.XGetImage(self.display, window, x, y, 1, 1, 0xFFFFFFFF, self.Z_PIXMAP)
        if not image:
            return False
        pixel = image.contents.data[0] | image.contents.data[1] | image.contents.data[2]
        self.x.XFree(image.contents.data)
        self.x.XFree(image)
        return pixel > 8


def openbox_config(scratch):
    """Openbox's own settings without its restore animation: the window is
    mapped some 150 ms before the animation lets its pixels show, which
    would be measured as the launcher's delay."""
    system = pathlib.Path("/etc/xdg/openbox/rc.xml")
    text = system.read_text() if system.exists() else "<openbox_config/>"
    config = scratch / "rc.xml"
    config.write_text(text.replace("<animateIconify>yes</animateIconify>",
                                   "<animateIconify>no</animateIconify>"))
    return config


def wait(condition, deadline, what):
    while not condition():
        if time.monotonic() > deadline:
            sys.exit("timed out waiting for " + what)
        time.sleep(0.001)


def windows_of(pid, env):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid),
                            "--name", TITLE], env=env, capture_output=True, text=True)
    return found.stdout.split()


def restore_delays(args, env, probe, launcher, window):
    """Seconds from mapped to painted, one per restore; first a calibration
    round that checks a mapped, unpainted window reads as not painted."""
    xdotool = ["xdotool"]
    point = (60, 300)  # inside the sidebar (or the letterbox around it): never black

    def minimize():
        subprocess.run(xdotool + ["windowminimize", "--sync", window], env=env, check=True)
        wait(lambda: not probe.viewable(int(window)), time.monotonic() + 20, "unmapped")
        time.sleep(0.3)  # the window manager done, the launcher waiting

    minimize()
    os.kill(launcher.pid, signal.SIGSTOP)
    # Its answer does not matter: the wait below tells whether it was mapped.
    subprocess.run(xdotool + ["windowactivate", window], env=env, stderr=subprocess.DEVNULL)
    wait(lambda: probe.viewable(int(window)), time.monotonic() + 20, "mapped")
    time.sleep(0.2)
    unpainted_black = not probe.painted(int(window), *point)
    os.kill(launcher.pid, signal.SIGCONT)
    if not unpainted_black:
        sys.exit("a mapped window that was not painted is not black here: no delays to take")
    wait(lambda: probe.painted(int(window), *point), time.monotonic() + 20, "painted")

    delays = []
    for _ in range(args.restores):
        minimize()
        subprocess.Popen(xdotool + ["windowactivate", window], env=env)
        wait(lambda: probe.viewable(int(window)), time.monotonic() + 20, "mapped")
        mapped = time.monotonic()
        wait(lambda: probe.painted(int(window), *point), mapped + 20, "painted")
        delays.append(time.monotonic() - mapped)
    return delays


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=pathlib.Path, default=REPO / "build" / "main")
    parser.add_argument("--launcher", help="launcher binary (default: BUILD/launcher)")
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--restores", type=int, default=20)
    parser.add_argument("--steam", action="store_true")
    args = parser.parse_args()
    args.launcher = args.launcher or str(args.build / "launcher")

    xvfb = Xvfb()
    env = dict(os.environ, DISPLAY=xvfb.display, SDL_AUDIO_DRIVER="dummy")
    for name in ("WAYLAND_DISPLAY", "SDL_VIDEO_DRIVER", "SteamDeck", "SteamTenfoot"):
        env.pop(name, None)
    if args.steam:
        env["SteamDeck"] = "1"
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="minimized-cpu-"))
    ready = scratch / "window-manager-ready"
    window_manager = subprocess.Popen(
        ["openbox", "--sm-disable", "--config-file", str(openbox_config(scratch)),
         "--startup", f"touch '{ready}'"], env=env, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    children = {}
    try:
        wait(ready.exists, time.monotonic() + 20, "the window manager")
        probe = XProbe(xvfb.display)
        for name in ("visible", "minimized"):
            root = scratch / name
            shutil.copytree(REPO / "demo", root)
            children[name] = subprocess.Popen([args.launcher, str(root)], env=env,
                                              stdout=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        for name, child in children.items():
            wait(lambda: windows_of(child.pid, env), deadline, f"the {name} launcher's window")
        # Past start-up (pictures, the start-up update check) into the idle
        # state the figure is about; SDL may make its window again meanwhile.
        time.sleep(1.0)
        window = windows_of(children["minimized"].pid, env)[-1]
        subprocess.run(["xdotool", "windowminimize", "--sync", window], env=env, check=True)
        wait(lambda: not probe.viewable(int(window)), deadline, "the minimized window")
        time.sleep(0.5)
        before = {name: cpu_seconds(p.pid) for name, p in children.items()}
        start = time.monotonic()
        time.sleep(args.seconds)
        after = {name: cpu_seconds(p.pid) for name, p in children.items()}
        wall = time.monotonic() - start
        # Nothing may cover the restored window, or its pixels are another's.
        children["visible"].terminate()
        delays = restore_delays(args, env, probe, children["minimized"], window)
    finally:
        for p in children.values():
            p.terminate()
        for p in children.values():
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
        window_manager.terminate()
        window_manager.wait(10)
        xvfb.stop()
        shutil.rmtree(scratch, ignore_errors=True)
    load = {name: (after[name] - before[name]) / wall for name in children}
    ratio = load["minimized"] / load["visible"] if load["visible"] > 0 else float("inf")
    mode = "Steam mode" if args.steam else "desktop"
    print(f"{mode}: minimized {100 * load['minimized']:.2f}% of a core, "
          f"visible {100 * load['visible']:.1f}%, ratio {ratio:.4f}x over {wall:.1f} s")
    print(f"{mode}: mapped to painted over {len(delays)} restores: "
          f"median {1000 * statistics.median(delays):.1f} ms, "
          f"worst {1000 * max(delays):.1f} ms")


if __name__ == "__main__":
    main()
