"""A private Xvfb whose screen is read straight from its frame buffer file
(-fbdir): pixel probes cost a memory read, with no screenshot tool.

Shared by the host-side bundle tests and bench/bundle_first_frame.py.
"""
import mmap
import os
import pathlib
import struct
import subprocess
import tempfile
import time

WIDTH, HEIGHT = 1280, 800
SCALE = 2  # the launcher's 640x400 canvas fills the 1280x800 window


class Xvfb:
    """An X server on a free display (-displayfd), black until a window
    paints. `prefix` runs it through another command (another system's
    root, which must see /tmp as the host does)."""

    def __init__(self, prefix=()):
        self.fbdir = pathlib.Path(tempfile.mkdtemp(prefix="launcher-fb-"))
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            [*prefix, "Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{WIDTH}x{HEIGHT}x24",
             "-nolisten", "tcp", "-br", "-fbdir", str(self.fbdir)],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        with open(self.fbdir / "Xvfb_screen0", "rb") as f:
            self.fb = mmap.mmap(f.fileno(), 0, prot=mmap.PROT_READ)
        fields = struct.unpack(">25I", self.fb[:100])
        header_size, byte_order, bits_per_pixel = fields[0], fields[7], fields[11]
        self.bytes_per_line, colours = fields[12], fields[19]
        if bits_per_pixel != 32:
            raise RuntimeError(f"unexpected Xvfb pixel size {bits_per_pixel}")
        self.masks = fields[14:17]
        self.order = "little" if byte_order == 0 else "big"
        self.data = header_size + 12 * colours

    def rgb(self, x, y):
        """The colour of the screen pixel (x, y)."""
        at = self.data + y * self.bytes_per_line + 4 * x
        value = int.from_bytes(self.fb[at:at + 4], self.order)
        return tuple((value & m) >> ((m & -m).bit_length() - 1) for m in self.masks)

    def canvas(self, x, y):
        """The colour at the launcher's logical canvas position (x, y), for
        a window at the top left corner (there is no window manager)."""
        return self.rgb(int(x * SCALE) + 1, int(y * SCALE) + 1)

    def stop(self):
        self.fb.close()
        self.process.terminate()
        self.process.wait(10)
        for f in self.fbdir.iterdir():
            f.unlink()
        self.fbdir.rmdir()


def near(colour, expected, tolerance=10):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


# Canvas points whose colours only a painted launcher frame has, on the
# otherwise black screen: the marker of the Game tab, which is selected at
# start (pure accent), and the sidebar's dark fill.
FIRST_FRAME_PROBES = [((117, 50), (229, 181, 123)), ((60, 300), (19, 16, 15))]


def painted(screen):
    return all(near(screen.canvas(x, y), colour) for (x, y), colour in FIRST_FRAME_PROBES)


def wait_painted(screen, process=None, timeout=30, interval=0.002):
    """Waits for the first painted frame; returns the time it was seen
    (time.monotonic) or raises when the deadline passes or the process
    ends first."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if painted(screen):
            return time.monotonic()
        if process is not None and process.poll() is not None:
            raise AssertionError(f"the launcher ended with {process.returncode} before painting")
        time.sleep(interval)
    raise AssertionError("no painted frame within %d s" % timeout)


def write_png(screen, path):
    """The whole screen as a PNG file, for a look when a probe fails."""
    import zlib
    rows = b"".join(b"\0" + bytes(c for x in range(WIDTH) for c in screen.rgb(x, y))
                    for y in range(HEIGHT))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff))
    pathlib.Path(path).write_bytes(
        b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0))
        + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
