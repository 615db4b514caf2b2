#!/usr/bin/env python3
"""Peak memory of the real launcher on hostile game roots.

Each case gets a fresh game root: a 16000x16000 PNG icon or background (a
small file that names a huge picture), a settings file that is a link to
/dev/zero, a FIFO or larger than 16 MiB, and all of them at once. The
launcher runs in a private Xvfb; once its first frame is painted (a pixel
of the sidebar is no longer black) its peak resident size (VmHWM of
/proc/<pid>/status) is read, and it is asked to quit. A run that ends or
stops answering first is reported with the peak seen until then.

Usage: bench/hostile_memory.py LAUNCHER_BINARY [--limit-mb 400]
Prints one line per case and exits 1 when a case passes the limit or never
paints a frame.
"""
import argparse
import os
import pathlib
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

# The end-to-end tests' private X server (imported without leaving
# compiled bytecode in the source tree).
sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "e2e"))
from e2e_test import Xvfb  # noqa: E402

TITLE = "Valdremoscrix 2 Zenthora"
SIDEBAR = (60, 400)  # a window pixel inside the sidebar (logical 30, 200)
FRAME_TIMEOUT = 30


def png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def write_huge_png(path, side=16000):
    """A valid grey PNG of side x side pixels; all zero, so it packs small."""
    path.parent.mkdir(parents=True, exist_ok=True)
    packer = zlib.compressobj(9)
    row = bytes(side + 1)  # filter byte 0, then the pixels
    packed = b"".join(packer.compress(row) for _ in range(side)) + packer.flush()
    header = struct.pack(">IIBBBBB", side, side, 8, 0, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
                     png_chunk(b"IDAT", packed) + png_chunk(b"IEND", b""))


def huge_icon(root, picture):
    shutil.copy(picture, root / "private" / "launcher-icon.png")


def huge_backgrounds(root, picture):
    shutil.copy(picture, root / "private" / "launcher-background.png")
    shutil.copy(picture, root / "tools" / "launcher-background.png")


def settings_dev_zero(root, _):
    (root / "private" / "launcher.json").symlink_to("/dev/zero")


def settings_fifo(root, _):
    os.mkfifo(root / "private" / "launcher.json")


def settings_oversized(root, _):
    (root / "private" / "launcher.json").write_bytes(b"{" + b" " * (64 << 20) + b"}")


def everything(root, picture):
    huge_icon(root, picture)
    huge_backgrounds(root, picture)
    settings_dev_zero(root, picture)


CASES = [
    ("clean root", lambda root, picture: None),
    ("16000x16000 icon", huge_icon),
    ("16000x16000 backgrounds", huge_backgrounds),
    ("settings -> /dev/zero", settings_dev_zero),
    ("settings FIFO", settings_fifo),
    ("settings of 64 MiB", settings_oversized),
    ("icon, backgrounds and /dev/zero", everything),
]


def peak_kib(pid):
    try:
        for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    except OSError:
        pass
    return None


def sidebar_painted(env):
    result = subprocess.run(
        ["import", "-window", "root", "-crop", f"1x1+{SIDEBAR[0]}+{SIDEBAR[1]}", "-depth", "8",
         "txt:-"], env=env, capture_output=True, text=True)
    lines = result.stdout.splitlines()
    return result.returncode == 0 and len(lines) > 1 and "#000000" not in lines[1]


def measure(binary, root, env):
    """(peak MiB, what happened) for one run of the launcher on `root`."""
    process = subprocess.Popen([binary, str(root)], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
    peak = 0
    outcome = "no frame within %d s" % FRAME_TIMEOUT
    deadline = time.monotonic() + FRAME_TIMEOUT
    while time.monotonic() < deadline:
        peak = max(peak, peak_kib(process.pid) or 0)
        if process.poll() is not None:
            outcome = "ended with %d before a frame" % process.returncode
            break
        if sidebar_painted(env):
            peak = max(peak, peak_kib(process.pid) or 0)
            outcome = "first frame painted"
            break
        time.sleep(0.05)
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)  # SDL turns it into a quit request
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(10)
    stderr = process.stderr.read()
    process.stderr.close()
    lines = [line for line in stderr.splitlines() if line.startswith("launcher: ")]
    return peak / 1024, outcome, lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--limit-mb", type=float, default=400)
    args = parser.parse_args()

    work = pathlib.Path(tempfile.mkdtemp(prefix="launcher-hostile-"))
    xvfb = Xvfb()
    env = dict(os.environ, DISPLAY=xvfb.display, SDL_AUDIO_DRIVER="dummy")
    for name in ("WAYLAND_DISPLAY", "SDL_VIDEO_DRIVER", "SteamDeck", "SteamTenfoot"):
        env.pop(name, None)
    failed = False
    try:
        picture = work / "huge.png"
        write_huge_png(picture)
        print(f"huge picture: {picture.stat().st_size // 1024} KiB on disk, 16000x16000")
        for name, make in CASES:
            root = work / name.replace(" ", "_").replace("/", "_")
            (root / "private").mkdir(parents=True)
            (root / "tools").mkdir()
            make(root, picture)
            peak, outcome, lines = measure(args.binary, root, env)
            bad = outcome != "first frame painted" or peak >= args.limit_mb
            failed = failed or bad
            print(f"{'FAIL' if bad else 'ok  '} {name:34} peak {peak:8.1f} MiB  {outcome}")
            for line in lines:
                print(f"       {line[:110]}")
    finally:
        xvfb.stop()
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
