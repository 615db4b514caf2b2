"""The window's application id is a build setting: a scratch build of this
source tree with its own id names its window's X11 class after it (what
Wayland gets as app_id comes from the same hint) and writes the desktop
entry template and icon slot under that id, and the entry passes
desktop-file-validate. An id that cannot name a desktop entry stops the
configure with a line that says so.

Usage: app_id_test.py SOURCE_DIR SDL_CONFIG_DIR
(SDL_CONFIG_DIR holds the SDL3Config.cmake that the scratch builds use.)
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else "../..")
SDL_CONFIG_DIR = sys.argv.pop(1) if len(sys.argv) > 1 else ""
JOBS = str(min(4, os.cpu_count() or 1))
TITLE = "Valdremoscrix 2 Zenthora"
PORT_ID = "io.example.ZenthoraPort"


def configure(build, *options):
    return subprocess.run(
        ["cmake", "-S", str(SOURCE), "-B", str(build), "-G", "Ninja",
         "-DLAUNCHER_BUILD_TESTS=OFF", "-DLAUNCHER_BUILD_BENCHMARKS=OFF", "-DLAUNCHER_FUZZ=OFF",
         "-DLAUNCHER_SYSTEM_SDL=ON", "-DSDL3_DIR=" + SDL_CONFIG_DIR, *options],
        capture_output=True, text=True)


class AppId(unittest.TestCase):
    def setUp(self):
        self.scratch = pathlib.Path(tempfile.mkdtemp(prefix="app-id-"))
        self.addCleanup(shutil.rmtree, self.scratch, True)

    def test_ids_that_cannot_name_a_desktop_entry_stop_the_configure(self):
        for bad in ("my port", "-dash", ".hidden", "a/b", "quote\"d"):
            with self.subTest(bad):
                result = configure(self.scratch / "bad", "-DLAUNCHER_APP_ID=" + bad)
                self.assertNotEqual(result.returncode, 0, result.stdout)
                self.assertIn("is not an application id", " ".join(result.stderr.split()))

    def test_a_ports_id_names_the_window_and_the_desktop_entry(self):
        build = self.scratch / "build"
        result = configure(build, "-DLAUNCHER_APP_ID=" + PORT_ID)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        entry = build / "desktop" / (PORT_ID + ".desktop")
        self.assertTrue((build / "desktop" / (PORT_ID + ".png")).is_file())
        validated = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True,
                                   text=True)
        self.assertEqual((validated.returncode, validated.stdout + validated.stderr), (0, ""))
        self.assertIn("StartupWMClass=" + PORT_ID, entry.read_text().splitlines())

        built = subprocess.run(["cmake", "--build", str(build), "--target", "launcher",
                                "-j", JOBS], capture_output=True, text=True)
        self.assertEqual(built.returncode, 0, built.stdout[-4000:] + built.stderr[-4000:])
        self.assertEqual(window_class(build / "launcher", self.scratch), PORT_ID)


def window_class(binary, scratch):
    """The class part of WM_CLASS of the window `binary` opens in a private
    Xvfb, read once the window shows."""
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24",
                             "-nolisten", "tcp"], pass_fds=(write_fd,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as pipe:
        display = ":" + pipe.readline().strip()
    env = dict(os.environ, DISPLAY=display)
    for name in ("WAYLAND_DISPLAY", "SDL_VIDEO_DRIVER", "SDL_APP_ID"):
        env.pop(name, None)
    root = scratch / "root"
    (root / "private").mkdir(parents=True)
    launcher = subprocess.Popen([str(binary), str(root)], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
    try:
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", TITLE],
                                env=env, capture_output=True, text=True, timeout=30,
                                check=True).stdout.split()[-1]
        said = subprocess.run(["xprop", "-id", window, "WM_CLASS"], env=env, capture_output=True,
                              text=True, timeout=10, check=True).stdout
        # WM_CLASS(STRING) = "instance", "class"
        return said.split("=", 1)[1].split(",")[-1].strip().strip('"')
    finally:
        launcher.kill()
        launcher.wait(10)
        xvfb.terminate()
        xvfb.wait(10)


if __name__ == "__main__":
    unittest.main(verbosity=2)
