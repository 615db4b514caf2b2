"""End-to-end tests: the real launcher binary in a private X server, driven
by keys and clicks through xdotool, in a temporary game root with fixture
scripts. Each test checks the exit status and the settings file written.

Environment (set by CTest): LAUNCHER_BINARY, LAUNCHER_INVITE_URL,
LAUNCHER_SOURCE_DIR, LAUNCHER_MAKE_DISC_IMAGE (the writer of small disc
images that every test image comes from).
"""
import json
import os
import pathlib
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

BINARY = os.environ.get("LAUNCHER_BINARY", "")
INVITE_URL = os.environ.get("LAUNCHER_INVITE_URL", "")
SOURCE = pathlib.Path(os.environ.get("LAUNCHER_SOURCE_DIR", "../.."))
FIXTURES = SOURCE / "tests" / "fixtures" / "e2e"
MAKE_DISC_IMAGE = os.environ.get("LAUNCHER_MAKE_DISC_IMAGE", "")
TITLE = "Valdremoscrix 2 Zenthora"
SCALE = 2  # the 640x400 canvas fills the 1280x800 window at twice its size
# The least time between the press that asks a question (Build Anyway?,
# Confirm Reset?, an exit during a build) and the press that answers it; a
# sooner one is taken for the same press, as a double click is.
ANSWER_GAP = 0.3


class Xvfb:
    """A private X server on a free display."""

    def __init__(self, size="1280x800"):
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", size + "x24",
             "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            self.display = ":" + pipe.readline().strip()

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


def make_disc_image(path, *options):
    """Writes a small Xbox disc image at `path`: a Disc 2 of 2 unless the
    writer's options (tools/disc_image/make_disc_image.cpp) say otherwise."""
    path.parent.mkdir(parents=True, exist_ok=True)
    subprocess.run([MAKE_DISC_IMAGE, str(path), *options], check=True)


def settings_of(root):
    return json.loads((root / "private" / "launcher.json").read_text())


def processes_mentioning(text):
    """Pids of processes whose command line or environment holds `text`."""
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit() or int(entry.name) == os.getpid():
            continue
        try:
            blob = (entry / "cmdline").read_bytes() + (entry / "environ").read_bytes()
            state = (entry / "stat").read_text().split(") ")[-1][0]
        except OSError:
            continue
        if state != "Z" and text.encode() in blob:
            found.append(int(entry.name))
    return found


class LauncherCase(unittest.TestCase):
    """A fresh game root and X server per test; helpers to drive the window."""

    screen = "1280x800"

    def setUp(self):
        self.tmp = pathlib.Path(tempfile.mkdtemp(prefix="launcher-e2e-"))
        self.root = self.tmp / "game root"
        (self.root / "private").mkdir(parents=True)
        (self.root / "tools").mkdir()
        shutil.copy2(FIXTURES / "build_game.sh", self.root / "build_game.sh")
        shutil.copy2(FIXTURES / "tools" / "update.py", self.root / "tools" / "update.py")
        self.disc = self.root / "Disc 2.iso"
        make_disc_image(self.disc)
        self.xvfb = Xvfb(self.screen)
        # English unless a test asks for another language.
        self.env = dict(os.environ, DISPLAY=self.xvfb.display, LANGUAGE="", LC_ALL="",
                        LC_MESSAGES="", LANG="C.UTF-8")
        for name in ("WAYLAND_DISPLAY", "SDL_VIDEO_DRIVER", "SteamDeck", "SteamTenfoot"):
            self.env.pop(name, None)
        self.process = None
        self.window = None
        self.pressed_at = 0.0  # when the last key or click was sent

    def tearDown(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)
        self.xvfb.stop()
        for pid in processes_mentioning(str(self.root)):
            os.kill(pid, signal.SIGKILL)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def write_settings(self, **values):
        (self.root / "private" / "launcher.json").write_text(json.dumps(values))

    def start(self, *args, command=None, cwd=None, env=None, tries=2, **popen):
        command = command or [BINARY, str(self.root), *args]
        self.process = subprocess.Popen(
            command, cwd=cwd or self.tmp, env=env or self.env,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **popen)
        self.window = self.find_visible("--name", TITLE, process=self.process)
        if self.window is None:
            _, stderr = self.process.communicate()
            # A busy X server now and then refuses a new client; that one
            # start is made again, any other early end is a failure.
            if "No available video device" in stderr and tries > 1:
                return self.start(*args, command=command, cwd=cwd, env=env, tries=tries - 1,
                                  **popen)
            self.fail(f"the launcher ended before its window showed: {stderr}")
        self.xdotool("windowfocus", "--sync", self.window)
        time.sleep(0.3)  # a few frames, so hit areas exist

    def xdotool(self, *args, timeout=10):
        return subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=timeout,
                              capture_output=True, text=True).stdout

    def find_visible(self, *match, timeout=20, process=None):
        """The first visible window that matches, looked for until the
        deadline; None when `process` ended first. A search can fail outright
        while windows come and go (one destroyed between the listing and the
        look at it), so a failed search is asked again rather than taken as
        the answer."""
        deadline = time.monotonic() + timeout
        while True:
            if process is not None and process.poll() is not None:
                return None
            found = subprocess.run(["xdotool", "search", "--onlyvisible", *match], env=self.env,
                                   capture_output=True, text=True, timeout=timeout).stdout.split()
            if found:
                return found[0]
            if time.monotonic() >= deadline:
                self.fail(f"no visible window {match} within {timeout} s")
            time.sleep(0.05)

    def keys(self, *names):
        for name in names:
            self.pressed_at = time.monotonic()
            self.xdotool("key", "--clearmodifiers", name)
            time.sleep(0.15)

    def after_answer_gap(self):
        """Waits until ANSWER_GAP has passed since the last key or click,
        as a player reads a question before answering it."""
        wait = ANSWER_GAP + 0.05 - (time.monotonic() - self.pressed_at)
        if wait > 0:
            time.sleep(wait)

    def answer_keys(self, *names):
        """Keys that answer the question the last press asked."""
        self.after_answer_gap()
        self.keys(*names)

    def click(self, x, y):
        """Clicks the logical canvas position (x, y)."""
        self.pressed_at = time.monotonic()
        self.xdotool("mousemove", "--window", self.window, str(int(x * SCALE)),
                     str(int(y * SCALE)), "click", "1")
        time.sleep(0.2)

    def answer_click(self, x, y):
        """Clicks (x, y) as the answer to the question the last press
        asked."""
        self.after_answer_gap()
        self.click(x, y)

    def pixel(self, x, y):
        """The RGB colour at the logical canvas position (x, y)."""
        out = subprocess.run(
            ["import", "-window", "root", "-crop", f"1x1+{int(x * SCALE) + 1}+{int(y * SCALE) + 1}",
             "-depth", "8", "txt:-"], env=self.env, check=True, capture_output=True,
            text=True).stdout
        # "# ImageMagick pixel enumeration: ..." then "0,0: (r,g,b)  #RRGGBB  srgb(...)"
        hex_colour = out.splitlines()[1].split("#")[1][:6]
        return tuple(int(hex_colour[i:i + 2], 16) for i in (0, 2, 4))

    def region_hash(self, x, y, w, h):
        return subprocess.run(
            ["import", "-window", "root", "-crop",
             f"{w * SCALE}x{h * SCALE}+{x * SCALE}+{y * SCALE}", "rgb:-"],
            env=self.env, check=True, capture_output=True).stdout

    def wait_exit(self, timeout=15):
        self.process.wait(timeout)
        self.stdout, self.stderr = self.process.communicate()
        return self.process.returncode

    def running_after(self, seconds):
        time.sleep(seconds)
        return self.process.poll() is None

    def quit_from_rows(self):
        """Backspace to the tab list, then Escape: one exit request."""
        self.keys("BackSpace", "Escape")

    def wait_for(self, condition, timeout=20, what="condition"):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.1)
        self.fail("timed out waiting for " + what)

    def runner(self):
        return self.root / "build" / "recomp-program" / "recomp_program_runner"

    def build_is_running(self):
        return bool(processes_mentioning(str(self.root / "build_game.sh"))) or bool(
            processes_mentioning("BUILD_HELPER_OF=" + str(self.root)))


# Canvas positions of the controls (logical pixels).
PRIMARY = (68, 347)
DISCORD = (68, 379)
def tab_point(i):
    return (30, 38 + 30 * i + 13)


class StartupTest(LauncherCase):
    def test_no_argument_uses_the_working_directory(self):
        self.start(command=[BINARY], cwd=self.root)
        self.quit_from_rows()
        self.assertEqual(self.wait_exit(), 1)
        self.assertIn("displayMode", settings_of(self.root))

    def test_second_argument_is_ignored(self):
        other = self.tmp / "other"
        (other / "private").mkdir(parents=True)
        self.start(str(other))
        self.quit_from_rows()
        self.assertEqual(self.wait_exit(), 1)
        self.assertTrue((self.root / "private" / "launcher.json").exists())
        self.assertFalse((other / "private" / "launcher.json").exists())

    def test_opens_on_start_game_when_built(self):
        self.runner().parent.mkdir(parents=True)
        self.runner().write_text("#!/bin/sh\n")
        self.runner().chmod(0o755)
        self.start()
        self.keys("Return")  # the selected row is "Start Game"
        self.assertEqual(self.wait_exit(), 0)

    def test_opens_on_disc_image_when_not_built(self):
        self.start()
        self.keys("Return")  # the selected row is "Disc 2 ISO": the file dialog opens
        dialog = self.find_visible("--class", "zenity")
        self.assertTrue(self.running_after(0.2))
        self.xdotool("windowkill", dialog)  # a dialog that ends without a choice changes nothing
        self.assertTrue(self.running_after(0.5))
        # The window manager's close (SDL turns SIGTERM into the same quit
        # request), so nothing depends on where the focus went.
        self.process.terminate()
        self.assertEqual(self.wait_exit(), 1)
        self.assertNotIn("game_source", settings_of(self.root))

    def test_failed_sdl_start_writes_nothing(self):
        original = b'{"fps": 120, "unknown": [1, 2]}\n'
        (self.root / "private" / "launcher.json").write_bytes(original)
        # environment, the line's start, what it says was tried
        cases = [
            ({"SDL_VIDEO_DRIVER": "no-such-driver"}, "launcher: SDL_Init failed: ",
             "(video drivers tried: no-such-driver)"),
            ({"SDL_VIDEO_DRIVER": "offscreen", "SDL_RENDER_DRIVER": "no-such-renderer"},
             "launcher: cannot open a window: ",
             "(video driver offscreen, renderers tried: no-such-renderer"),
        ]
        for extra, line, tried in cases:
            with self.subTest(line=line):
                result = subprocess.run([BINARY, str(self.root)], env=dict(self.env, **extra),
                                        capture_output=True, text=True, timeout=20)
                self.assertEqual(result.returncode, 1)
                self.assertTrue(result.stderr.startswith(line), result.stderr)
                self.assertIn(tried, result.stderr.splitlines()[0])
                self.assertEqual((self.root / "private" / "launcher.json").read_bytes(),
                                 original)
                self.assertFalse((self.root / "private" / "launcher.json.tmp").exists())


class FailedSaveTest(LauncherCase):
    def test_unscannable_settings_stop_the_game_start(self):
        self.runner().parent.mkdir(parents=True)
        self.runner().write_text("#!/bin/sh\n")
        self.runner().chmod(0o755)
        original = b'{"fps": 120, "displayMode": "windowed"'  # cut off: no closing brace
        settings = self.root / "private" / "launcher.json"
        settings.write_bytes(original)
        self.start()
        self.keys("F5")
        self.assertTrue(self.running_after(0.5), "Start Game is refused, the launcher stays")
        self.quit_from_rows()
        self.assertEqual(self.wait_exit(), 1, "a failed save never starts the game")
        self.assertIn(f"launcher: cannot read {settings}: not a complete JSON object\n"
                      f"launcher: cannot write {settings}\n", self.stderr)
        self.assertEqual(settings.read_bytes(), original)
        self.assertFalse(settings.with_name("launcher.json.tmp").exists())


class SteamModeTest(LauncherCase):

    # The controller hint is four characters longer than the keyboard one,
    # so only it paints the footer between x 400 (where the longest
    # keyboard-mode description line ends) and 416 (where the keyboard hint
    # begins).
    HINT_HEAD = (401, 377, 14, 8)

    def hint_head_has_text(self):
        return len(set(self.region_hash(*self.HINT_HEAD))) > 3

    def test_empty_steamdeck_variable_gives_steam_mode(self):
        self.env["SteamDeck"] = ""
        self.start()
        self.assertTrue(self.hint_head_has_text(), "controller words from the first frame")
        self.keys("Escape", "Escape")
        self.assertEqual(self.wait_exit(), 1)

    def test_desktop_mode_shows_keyboard_words(self):
        self.start()
        self.assertFalse(self.hint_head_has_text())
        self.keys("Escape", "Escape")
        self.assertEqual(self.wait_exit(), 1)


class WholeRoadTest(LauncherCase):
    def test_stored_disc_build_play_and_start_script(self):
        (self.root / "build-seconds").write_text("4")
        self.write_settings(game_source=str(self.disc), checkUpdates=False)
        shutil.copy2(SOURCE / "demo" / "start.sh", self.root / "start.sh")
        env = dict(self.env, LAUNCHER=BINARY)
        self.start(command=[str(self.root / "start.sh")], env=env)

        self.click(*PRIMARY)  # "Build Game"
        self.wait_for(self.build_is_running, what="the build to start")
        first = self.region_hash(160, 341, 390, 8)
        time.sleep(1.6)
        self.assertNotEqual(self.region_hash(160, 341, 390, 8), first,
                            "the progress line is refreshed while the build runs")
        self.wait_for(self.runner().exists, what="the runner")
        self.wait_for(lambda: not self.build_is_running(), what="the build to end")
        time.sleep(0.6)
        self.keys("F5")
        self.assertEqual(self.wait_exit(), 0)
        self.assertIn("demo game started", self.stdout, "the start script runs the game")
        self.assertEqual(settings_of(self.root)["game_source"], str(self.disc))


class QuitDuringBuildTest(LauncherCase):
    def setUp(self):
        super().setUp()
        (self.root / "build-seconds").write_text("60")
        self.write_settings(game_source=str(self.disc), checkUpdates=False)

    def start_build(self):
        self.start()
        self.click(*PRIMARY)
        self.wait_for(self.build_is_running, what="the build to start")

    def test_second_request_within_four_seconds_quits_and_stops_the_build(self):
        self.start_build()
        self.quit_from_rows()
        self.assertTrue(self.running_after(0.5), "the first request only arms")
        self.keys("Escape")
        self.assertEqual(self.wait_exit(), 1)
        self.assertFalse(self.build_is_running(), "no process of the build is left")
        self.assertEqual(settings_of(self.root)["game_source"], str(self.disc))

    def test_request_after_four_seconds_arms_again(self):
        self.start_build()
        self.quit_from_rows()
        time.sleep(4.3)
        self.keys("Escape")
        self.assertTrue(self.running_after(0.5), "the arming lapsed; this arms again")
        self.keys("Escape")
        self.assertEqual(self.wait_exit(), 1)
        self.assertFalse(self.build_is_running())


def cpu_seconds(pid):
    """User plus system CPU time of a live process, from /proc."""
    fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(") ", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class StillWindowTest(LauncherCase):
    """A window that nothing changes is not painted again, while input and
    a build's progress still show at once."""

    # Far above what a waiting launcher uses (well under 1% of a core), far
    # below one that paints every frame (a whole core or more on llvmpipe).
    MOST_CPU = 0.05
    ROWS = (152, 180, 460, 120)  # the Game tab's rows
    TAB = (8, 68, 120, 26)       # the Video tab in the sidebar
    PROGRESS = (160, 341, 390, 8)

    def setUp(self):
        super().setUp()
        (self.root / "build-seconds").write_text("8")
        self.write_settings(game_source=str(self.disc), checkUpdates=False)

    def start_still(self):
        self.start()
        self.wait_for(lambda: self.pixel(30, 200) != (0, 0, 0), what="the first frame")
        # The first frames of a new window are all presented; past them the
        # picture only changes with input.
        self.wait_for(lambda: self.region_hash(*self.ROWS) == self.region_hash(*self.ROWS),
                      what="a still picture")

    def shows_within(self, region, act, seconds):
        before = self.region_hash(*region)
        act()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.region_hash(*region) != before:
                return True
        return self.region_hash(*region) != before

    def test_a_still_window_costs_next_to_nothing(self):
        self.start_still()
        time.sleep(1)  # past start-up
        pid = self.process.pid
        before, start = cpu_seconds(pid), time.monotonic()
        time.sleep(6)
        load = (cpu_seconds(pid) - before) / (time.monotonic() - start)
        self.assertLess(load, self.MOST_CPU, f"a still window used {100 * load:.1f}% of a core")
        self.quit_from_rows()
        self.assertEqual(self.wait_exit(), 1)

    def test_a_key_and_a_hover_show_within_half_a_second(self):
        self.start_still()
        self.assertTrue(self.shows_within(self.ROWS, lambda: self.keys("Down"), 0.5),
                        "the key's new selection")
        self.assertTrue(self.shows_within(
            self.TAB, lambda: self.xdotool("mousemove", "--window", self.window,
                                           str(60 * SCALE), str(81 * SCALE)), 0.5),
            "the hovered tab")
        self.keys("BackSpace", "Escape")
        self.assertEqual(self.wait_exit(), 1)

    def test_the_progress_line_keeps_changing_during_a_build(self):
        self.start_still()
        self.click(*PRIMARY)  # "Build Game"
        self.wait_for(self.build_is_running, what="the build to start")
        seen = set()
        deadline = time.monotonic() + 4
        while time.monotonic() < deadline:
            seen.add(self.region_hash(*self.PROGRESS))
        # Its clock alone moves on every second.
        self.assertGreaterEqual(len(seen), 3, "pictures of the progress line in 4 s")
        self.quit_from_rows()
        self.answer_keys("Escape")
        self.assertEqual(self.wait_exit(), 1)


def peak_memory_mb(pid):
    """Peak resident size of process `pid` (VmHWM), in MiB."""
    for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) / 1024
    return 0


class BuildLogTest(LauncherCase):
    """The build log viewer on the real binary."""

    TITLE_AREA = (152, 34, 160, 16)  # "Build Log" at scale 2 while it is open
    ROWS = (152, 74, 460, 280)       # the band of log rows
    THUMB_FOOT = (621, 351)          # the scroll bar thumb when it is at the end
    FOOTER_LOG = (339, 375)          # inside the footer's Log button, off its label
    PANEL_LOG = (526, 345)           # the progress panel's Log button
    CLOSE = (596, 46)                # the viewer's Close button

    def setUp(self):
        super().setUp()
        shutil.copy2(FIXTURES / "talkative_build.sh", self.root / "build_game.sh")
        self.write_settings(game_source=str(self.disc), checkUpdates=False)

    def wait_for_first_frame(self):
        self.wait_for(lambda: self.pixel(30, 200) != (0, 0, 0), what="the first frame")

    def viewer_open(self):
        return len(set(self.region_hash(*self.TITLE_AREA))) > 3 and \
            self.region_hash(*self.TITLE_AREA) != self.closed_title

    def thumb_at_end(self):
        r, g, b = self.pixel(*self.THUMB_FOOT)
        return r > 150 and r > g > b  # the accent-coloured thumb

    def start_on_build_row(self):
        self.start()
        self.wait_for_first_frame()
        self.closed_title = self.region_hash(*self.TITLE_AREA)
        self.keys("Down")  # from "Disc 2 ISO" to "Build Game"

    def test_failed_build_log_opens_at_its_end_scrolls_and_closes_to_the_same_picture(self):
        self.start_on_build_row()
        footer_before = self.pixel(*self.FOOTER_LOG)
        self.keys("Return")
        self.wait_for(lambda: (self.root / "private" / "build.log").exists() and
                      not self.build_is_running(), what="the build to fail")
        self.wait_for(lambda: self.pixel(*self.FOOTER_LOG) != footer_before,
                      what="the Log button beside the failure")
        before = self.region_hash(0, 0, 640, 400)

        self.keys("l")
        self.wait_for(self.viewer_open, what="the viewer")
        self.wait_for(self.thumb_at_end, what="the view at the log's end")
        rows = self.region_hash(*self.ROWS)
        self.keys("Up")
        self.wait_for(lambda: self.region_hash(*self.ROWS) != rows, what="a row up")
        self.assertTrue(self.thumb_at_end(), "one row of 3,000 hardly moves the thumb")
        self.keys("Prior")
        self.wait_for(lambda: not self.thumb_at_end(), what="a page up")

        self.keys("Escape")
        self.wait_for(lambda: self.region_hash(0, 0, 640, 400) == before,
                      what="the picture from before")
        self.quit_from_rows()
        self.assertEqual(self.wait_exit(), 1)

    def test_a_gigabyte_log_opens_and_memory_stays_low(self):
        log = self.root / "private" / "build.log"
        with open(log, "wb") as out:
            out.truncate(1 << 30)  # sparse: a gigabyte that takes no disc space
            out.seek(1 << 30)
            out.write(b"".join(b"line %d\n" % i for i in range(5000)))
        self.start()
        self.wait_for_first_frame()
        self.closed_title = self.region_hash(*self.TITLE_AREA)
        self.keys("l")
        self.wait_for(self.viewer_open, timeout=10, what="the viewer on a 1 GiB log")
        self.wait_for(self.thumb_at_end, timeout=10, what="its end")
        self.keys("Home")
        self.wait_for(lambda: not self.thumb_at_end(), what="its first lines")
        peak = peak_memory_mb(self.process.pid)
        self.assertLess(peak, 400, f"peak resident size {peak:.0f} MiB")
        self.keys("Escape")
        self.quit_from_rows()
        self.assertEqual(self.wait_exit(), 1)

    def test_the_open_viewer_follows_a_live_build_and_the_log_button_opens_it(self):
        (self.root / "log-lines").write_text("40")
        (self.root / "keep-talking").write_text("")
        self.start_on_build_row()
        self.keys("Return")
        self.wait_for(self.build_is_running, what="the build to start")
        self.click(*self.PANEL_LOG)
        self.wait_for(self.viewer_open, what="the viewer from the Log button")
        self.assertTrue(self.build_is_running(), "the Cancel button beside it was not hit")
        # New lines keep arriving at the bottom while the view is at the end.
        for _ in range(3):
            rows = self.region_hash(*self.ROWS)
            self.wait_for(lambda: self.region_hash(*self.ROWS) != rows, what="new lines")
        self.click(*self.CLOSE)
        self.wait_for(lambda: not self.viewer_open(), what="Close")
        (self.root / "keep-talking").unlink()
        self.wait_for(lambda: not self.build_is_running(), what="the build to end")
        self.quit_from_rows()
        self.assertEqual(self.wait_exit(), 1)


def signal_masks(path):
    """(blocked, ignored) from the status lines a fixture recorded, leaving out
    the real-time signals below SIGRTMIN, which the C library keeps (its
    posix_spawn leaves them ignored in every child)."""
    fields = dict(line.split(":\t") for line in path.read_text().split("\n") if line)
    library = sum(1 << (n - 1) for n in range(32, signal.SIGRTMIN))
    return (int(fields["SigBlk"], 16) & ~library, int(fields["SigIgn"], 16) & ~library)


class QuitSignalTest(LauncherCase):
    """A signal is no stray key press: SIGHUP (a closed terminal), SIGINT and
    one SIGTERM (a session manager's, before its SIGKILL) end the launcher
    at once, settings saved and nothing of the build left."""

    def setUp(self):
        super().setUp()
        (self.root / "build-seconds").write_text("60")
        self.write_settings(game_source=str(self.disc), checkUpdates=False)

    def signal_ends_the_build_and_the_launcher(self, signum):
        self.start()
        self.click(*PRIMARY)
        self.wait_for(self.build_is_running, what="the build to start")
        began = time.monotonic()
        self.process.send_signal(signum)
        self.assertEqual(self.wait_exit(), 1)
        self.assertLess(time.monotonic() - began, 5, "the launcher ends within its bound")
        self.assertEqual(processes_mentioning(str(self.root / "build_game.sh")), [])
        self.assertEqual(processes_mentioning("BUILD_HELPER_OF=" + str(self.root)), [],
                         "no process of the build is left")
        self.assertEqual(settings_of(self.root)["game_source"], str(self.disc))

    def test_sigterm_during_a_build(self):
        self.signal_ends_the_build_and_the_launcher(signal.SIGTERM)

    def test_sigint_during_a_build(self):
        self.signal_ends_the_build_and_the_launcher(signal.SIGINT)

    def test_sighup_during_a_build(self):
        self.signal_ends_the_build_and_the_launcher(signal.SIGHUP)

    def test_sighup_without_a_build(self):
        self.start()
        self.process.send_signal(signal.SIGHUP)
        self.assertEqual(self.wait_exit(), 1)
        self.assertEqual(settings_of(self.root)["game_source"], str(self.disc))

    def test_started_by_a_careless_parent(self):
        """The parent ignores SIGPIPE and SIGCHLD and blocks the quit signals:
        the launcher still hears SIGTERM and still sees its build end, and
        its children start with nothing ignored or blocked."""
        (self.root / "build-seconds").write_text("1")
        log = self.tmp / "xdg-open.log"
        self.env["PATH"] = str(FIXTURES / "bin") + os.pathsep + self.env.get("PATH", "")
        self.env["XDG_OPEN_LOG"] = str(log)
        quits = {signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGUSR1}

        def careless():
            signal.signal(signal.SIGPIPE, signal.SIG_IGN)
            signal.signal(signal.SIGCHLD, signal.SIG_IGN)
            signal.pthread_sigmask(signal.SIG_BLOCK, quits)

        self.start(preexec_fn=careless, restore_signals=False)
        self.click(*DISCORD)
        self.wait_for(lambda: (self.tmp / "xdg-open.log.signals").exists(), what="the URL handler")
        self.assertEqual(signal_masks(self.tmp / "xdg-open.log.signals"), (0, 0))
        self.click(*PRIMARY)
        self.wait_for(self.runner().exists, what="the build to end")
        self.assertEqual(signal_masks(self.root / "build-signals"), (0, 0))
        self.wait_for(lambda: self.pixel(12, 336)[0] > 200, what="the build seen to end")
        self.process.send_signal(signal.SIGTERM)
        self.assertEqual(self.wait_exit(), 1)


class QuitDuringUpdateTest(LauncherCase):
    def setUp(self):
        super().setUp()
        (self.root / "VERSION").write_text("1.0.0\n")

    def test_install_refuses_to_quit_and_shows_the_updates_tab(self):
        (self.root / "install-seconds").write_text("4")
        self.start()
        # The start-up check finds 2.0.0: the Updates tab gets its marker.
        self.wait_for(lambda: self.pixel(117, 38 + 30 * 4 + 12)[0] > 200,
                      what="the update mark")
        self.click(*tab_point(4))
        self.keys("Return")  # "Release Check" now installs
        time.sleep(0.3)
        self.click(*tab_point(1))
        self.keys("BackSpace", "Escape")
        self.assertTrue(self.running_after(0.5), "no exit while installing")
        selected = self.pixel(12, 38 + 30 * 4 + 3)
        other = self.pixel(12, 38 + 30 * 1 + 3)
        self.assertGreater(selected[0] - selected[2], other[0] - other[2] + 5,
                           "the Updates tab is selected again")
        time.sleep(4.5)
        self.keys("BackSpace", "Escape")
        self.assertEqual(self.wait_exit(), 1)

    def test_sigterm_during_an_install_ends_the_launcher_once_it_is_done(self):
        (self.root / "install-seconds").write_text("3")
        self.start()
        self.wait_for(lambda: self.pixel(117, 38 + 30 * 4 + 12)[0] > 200,
                      what="the update mark")
        self.click(*tab_point(4))
        self.keys("Return")  # "Release Check" now installs
        script = str(self.root / "tools" / "update.py")
        self.wait_for(lambda: processes_mentioning(script), what="the install to start")
        self.process.send_signal(signal.SIGTERM)
        self.assertTrue(self.running_after(0.5), "the install is not cut short")
        self.wait_for(lambda: not processes_mentioning(script), what="the install to end")
        self.assertEqual(self.wait_exit(), 1)

    def test_quit_during_a_check_exits_at_once(self):
        (self.root / "check-seconds").write_text("30")
        self.start()
        began = time.monotonic()
        self.quit_from_rows()
        self.assertEqual(self.wait_exit(), 1)
        self.assertLess(time.monotonic() - began, 5)
        self.assertFalse(processes_mentioning(str(self.root / "tools" / "update.py")))


class SettingsSurviveTest(LauncherCase):
    # The Display Mode row of the Video tab (second row, y 114..138) and the
    # left edge of its "Windowed" chip (the strip starts at x 364).
    WINDOWED_CHIP = (401, 126)

    def test_mouse_and_keyboard_changes_come_back(self):
        self.write_settings(checkUpdates=False)
        self.start()
        self.click(*tab_point(1))
        self.click(*self.WINDOWED_CHIP)
        self.keys("Down", "Right")  # Aspect Ratio: 16:9 -> 16:10
        self.keys("BackSpace", "Escape")
        self.assertEqual(self.wait_exit(), 1)
        stored = settings_of(self.root)
        self.assertEqual(stored["displayMode"], "windowed")
        self.assertEqual(stored["screen"], "16:10")

        self.start()
        self.click(*tab_point(1))
        self.xdotool("mousemove", "--window", self.window, "0", "0")
        time.sleep(0.3)
        chip = self.pixel(366, 119)  # inside the current chip's fill
        self.assertGreater(chip[0], 200, f"Windowed is the current chip again: {chip}")
        self.keys("BackSpace", "Escape")
        self.assertEqual(self.wait_exit(), 1)
        stored = settings_of(self.root)
        self.assertEqual(stored["displayMode"], "windowed")
        self.assertEqual(stored["screen"], "16:10")


# Colours of the launcher's palette, as the pixel probes see them.
ACCENT = (229, 181, 123)
BRIGHT = (243, 236, 228)
MUTED = (158, 147, 137)
NORMAL = (206, 196, 187)
ACCENT_LIGHT = (240, 198, 145)


def near(pixel, colour, tolerance=8):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


def path_without_zenity(directory):
    """A PATH directory holding every program of /usr/bin but zenity."""
    directory.mkdir()
    for name in os.listdir("/usr/bin"):
        if name != "zenity":
            os.symlink(os.path.join("/usr/bin", name), directory / name)
    return str(directory)


class DiscPickerCase(LauncherCase):
    """A fixture home with disc images in its download folder, and no
    system file dialog: no desktop portal (no session bus) and no zenity."""

    # Places: Found 152..208, Game 212..260, Home 264..312, Downloads 316..404.
    DOWNLOADS_CHIP = (360, 83)
    TITLE = (152, 34, 104, 16)  # "Choose Disc 2", only the picker paints there
    FOOTER_TEXT = (152, 371, 200, 20)
    SUBTITLE_TAIL = (400, 54, 70, 8)
    LIST = (152, 98, 472, 232)

    def setUp(self):
        super().setUp()
        self.home = self.tmp / "home"
        self.downloads = self.home / "Downloads"
        (self.home / ".config").mkdir(parents=True)
        (self.home / ".config" / "user-dirs.dirs").write_text(
            'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        now = time.time()
        for name, age in (("Disc 2 (Europe).ISO", 300), ("nested/deeper/Disc Two.xiso", 200),
                          ("Spellings/disc2.XISO", 100), ("Spellings/readme.txt", 50)):
            path = self.downloads / name
            path.parent.mkdir(parents=True, exist_ok=True)
            if name.endswith(".txt"):
                path.write_bytes(b"not an image")
            else:
                make_disc_image(path)
            os.utime(path, (now - age, now - age))
        # The game root's own disc is older than every download.
        os.utime(self.disc, (now - 1000, now - 1000))
        (self.root / "build-seconds").write_text("1")
        self.write_settings(checkUpdates=False)
        self.env["HOME"] = str(self.home)
        self.env["PATH"] = path_without_zenity(self.tmp / "bin") + os.pathsep + "/usr/sbin"
        self.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + str(self.tmp / "no-bus")
        for name in ("XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "SDL_FILE_DIALOG_DRIVER"):
            self.env.pop(name, None)

    def colours(self, x, y, w, h):
        """The set of RGB colours in the logical region."""
        raw = subprocess.run(
            ["import", "-window", "root", "-crop",
             f"{w * SCALE}x{h * SCALE}+{x * SCALE}+{y * SCALE}", "-depth", "8", "rgb:-"],
            env=self.env, check=True, capture_output=True).stdout
        return {tuple(raw[i:i + 3]) for i in range(0, len(raw) - 2, 3)}

    def any_near(self, region, colour):
        return any(near(p, colour) for p in self.colours(*region))

    @staticmethod
    def row_y(i):
        """The middle of the picker's row i."""
        return 98 + 26 * i + 12

    def wait_rows(self, count):
        """Waits until the picker lists `count` rows (the last one has a name)."""
        region = (160, self.row_y(count - 1) - 4, 120, 8)
        self.wait_for(lambda: self.any_near(region, NORMAL) or self.any_near(region, BRIGHT),
                      what=f"{count} rows")

    def picker_shown(self):
        return self.any_near(self.TITLE, BRIGHT)

    def changes(self, action, region=None):
        """Runs `action`, then waits until the screen in `region` changed."""
        region = region or self.LIST
        before = self.region_hash(*region)
        action()
        self.wait_for(lambda: self.region_hash(*region) != before, what="the screen to change")

    def build_and_play(self, play):
        self.wait_for(self.runner().exists, what="the runner")
        self.wait_for(lambda: not self.build_is_running(), what="the build to end")
        self.wait_for(lambda: self.pixel(12, 336)[0] > 200, what="PLAY to be active")
        play()
        self.assertEqual(self.wait_exit(), 0)


class NoSystemDialogTest(DiscPickerCase):
    def test_dialog_really_is_missing(self):
        self.assertIsNone(shutil.which("zenity", path=self.env["PATH"]))

    def test_newest_image_is_chosen_with_one_press(self):
        self.start()
        self.keys("Return")  # the "Disc 2 ISO" row: the dialog fails, the picker opens
        self.wait_for(self.picker_shown, what="the disc picker")
        self.assertTrue(self.any_near(self.FOOTER_TEXT, ACCENT), "the status says why")
        # The search has ended once the heading's second line reads "Disc images
        # in these places, newest first", longer than "Looking for disc images...".
        self.wait_for(lambda: self.any_near(self.SUBTITLE_TAIL, MUTED), what="the search")
        self.assertGreater(self.pixel(540, 100)[0], 30, "the newest image has the focus")
        self.changes(lambda: self.keys("Return"), self.TITLE)
        self.assertFalse(self.picker_shown())
        self.keys("BackSpace", "Escape")
        self.assertEqual(self.wait_exit(), 1)
        self.assertEqual(settings_of(self.root)["game_source"],
                         str(self.downloads / "Spellings" / "disc2.XISO"))

    def test_keys_alone_browse_choose_and_build(self):
        self.start()
        self.keys("Return")
        self.wait_for(self.picker_shown, what="the disc picker")
        for _ in range(3):  # Game, Home, Downloads
            self.changes(lambda: self.keys("e"))
        # The way up, the image (focused), then nested/ and Spellings/.
        self.wait_rows(4)
        self.changes(lambda: self.keys("Down"))  # nested/
        self.changes(lambda: self.keys("Return"))
        self.wait_rows(2)  # the way up and deeper/, focused
        self.changes(lambda: self.keys("Return"))
        self.wait_rows(2)  # the way up and the image, focused
        self.changes(lambda: self.keys("BackSpace"))  # up to nested/ again
        self.wait_rows(2)
        self.changes(lambda: self.keys("Return"))
        self.wait_rows(2)
        self.changes(lambda: self.keys("Return"), self.TITLE)  # chosen: the picker closes
        self.keys("Return")  # the focus is on "Build Game"
        self.build_and_play(lambda: self.keys("F5"))
        self.assertEqual(settings_of(self.root)["game_source"],
                         str(self.downloads / "nested" / "deeper" / "Disc Two.xiso"))

    def test_clicks_alone_browse_choose_and_build(self):
        self.start()
        self.click(*PRIMARY)  # "Choose ISO"
        self.wait_for(self.picker_shown, what="the disc picker")
        self.assertTrue(self.any_near(self.FOOTER_TEXT, ACCENT), "the status says why")
        self.changes(lambda: self.click(*self.DOWNLOADS_CHIP))
        # Downloads lists the way up, the image, then nested/ and Spellings/.
        self.wait_rows(4)
        self.changes(lambda: self.click(300, self.row_y(3)))
        self.wait_rows(2)
        self.changes(lambda: self.click(300, self.row_y(1)), self.TITLE)
        self.assertFalse(self.picker_shown())
        self.click(*PRIMARY)  # "Build Game"
        self.build_and_play(lambda: self.click(*PRIMARY))  # "PLAY (F5)"
        self.assertEqual(settings_of(self.root)["game_source"],
                         str(self.downloads / "Spellings" / "disc2.XISO"))


class HungMountTest(DiscPickerCase):
    """A file system that never answers (a dead share, a failing drive; here a
    FUSE mount whose server never reads), in a mount namespace of the
    launcher's own: the picker keeps answering keys, the image elsewhere is
    still found and taken with one press, and quitting still ends the
    launcher at once with the settings saved."""

    HELPER = FIXTURES / "hung" / "with_hung_mounts.py"

    def setUp(self):
        if os.geteuid() != 0 or not os.path.exists("/dev/fuse") or not shutil.which("unshare"):
            self.skipTest("needs root, /dev/fuse and unshare")
        super().setUp()

    def choose_and_quit_beside(self, *hung):
        self.start(command=["unshare", "--mount", "/usr/bin/python3", str(self.HELPER), *hung,
                            "--", BINARY, str(self.root)])
        self.keys("Return")  # the "Disc 2 ISO" row
        self.wait_for(self.picker_shown, what="the disc picker")
        # The search is over (the heading's second line grows past "Looking
        # for disc images...") although one place never answers.
        self.wait_for(lambda: self.any_near(self.SUBTITLE_TAIL, MUTED), what="the search")
        self.changes(lambda: self.keys("Return"), self.TITLE)
        self.assertFalse(self.picker_shown())
        began = time.monotonic()
        self.keys("BackSpace", "Escape")
        self.assertEqual(self.wait_exit(), 1)
        self.assertLess(time.monotonic() - began, 5, "quitting is not held up")
        self.assertEqual(settings_of(self.root)["game_source"],
                         str(self.downloads / "Spellings" / "disc2.XISO"))

    def test_a_volume_under_media(self):
        self.choose_and_quit_beside("/media/x")

    def test_a_volume_under_run_media_user(self):
        self.choose_and_quit_beside("/run/media/user/x")

    def test_steam_mode(self):
        self.env["SteamDeck"] = "1"
        self.choose_and_quit_beside("/run/media/x")

    def test_a_share_inside_the_searched_home(self):
        self.choose_and_quit_beside(str(self.home / "mnt" / "share"))

    def test_a_dialog_choice_on_a_volume_that_never_answers(self):
        """The choice waits for the volume and says so; keys still work,
        quitting is not held up, and the disc is not stored."""
        log = self.tmp / "zenity.log"
        self.env["PATH"] = str(FIXTURES / "zenity") + os.pathsep + self.env["PATH"]
        self.env["ZENITY_LOG"] = str(log)
        self.env["ZENITY_ANSWER"] = "/media/x/Disc 2.iso"
        self.start(command=["unshare", "--mount", "/usr/bin/python3", str(self.HELPER),
                            "/media/x", "--", BINARY, str(self.root)])
        self.keys("Return")  # the "Disc 2 ISO" row
        self.wait_for(log.exists, what="the dialog")
        self.wait_for(lambda: self.any_near(self.FOOTER_TEXT, ACCENT), what="the wait's message")
        self.changes(lambda: self.keys("Down"))  # the selection moves to "Build Game"
        # The key's frame clears the footer; the choice is still waiting, so
        # its message comes back.
        self.wait_for(lambda: self.any_near(self.FOOTER_TEXT, ACCENT), what="the message again")
        self.assertFalse(self.picker_shown())
        began = time.monotonic()
        self.keys("BackSpace", "Escape")
        self.assertEqual(self.wait_exit(), 1)
        self.assertLess(time.monotonic() - began, 5, "quitting is not held up")
        self.assertNotIn("game_source", settings_of(self.root))


class ZenityDialogTest(DiscPickerCase):
    """The same home, with a zenity on PATH that SDL's dialog runs."""

    def setUp(self):
        super().setUp()
        self.log = self.tmp / "zenity.log"
        self.env["PATH"] = str(FIXTURES / "zenity") + os.pathsep + self.env["PATH"]
        self.env["ZENITY_LOG"] = str(self.log)

    def test_cancel_still_does_nothing(self):
        self.start()
        self.keys("Return")
        self.wait_for(self.log.exists, what="the dialog")
        self.assertTrue(self.running_after(1.0))
        self.assertFalse(self.picker_shown(), "no picker after a cancel")
        self.assertFalse(self.any_near(self.FOOTER_TEXT, ACCENT), "and no message")
        self.keys("BackSpace", "Escape")
        self.assertEqual(self.wait_exit(), 1)
        self.assertNotIn("game_source", settings_of(self.root))

    def dialogs_asked(self):
        return self.log.read_text().count("--file-selection")

    def test_a_second_press_while_the_dialog_is_open_opens_no_other(self):
        hold = self.tmp / "zenity-hold"
        hold.write_text("")
        self.env["ZENITY_HOLD"] = str(hold)
        self.start()
        self.keys("Return")
        self.wait_for(self.log.exists, what="the dialog")
        self.keys("Return", "Return")
        self.wait_for(lambda: self.any_near(self.FOOTER_TEXT, ACCENT), what="the message")
        self.assertEqual(self.dialogs_asked(), 1)
        hold.unlink()  # the dialog is cancelled and closes
        self.wait_for(lambda: not processes_mentioning("--file-selection"),
                      what="the dialog to close")
        self.changes(lambda: self.keys("Return"), self.FOOTER_TEXT)
        self.wait_for(lambda: self.dialogs_asked() == 2, what="a new dialog")
        self.keys("BackSpace", "Escape")
        self.assertEqual(self.wait_exit(), 1)

    def test_a_dialog_still_open_ends_with_the_launcher(self):
        hold = self.tmp / "zenity-hold"
        hold.write_text("")
        self.env["ZENITY_HOLD"] = str(hold)
        self.start()
        self.keys("Return")
        self.wait_for(self.log.exists, what="the dialog")
        # This test's dialog: its environment names this test's hold file.
        ours = set(processes_mentioning("--file-selection")) & set(processes_mentioning(str(hold)))
        self.assertEqual(len(ours), 1)
        tasks = pathlib.Path(f"/proc/{self.process.pid}/task")
        threads = {(task / "comm").read_text().strip() for task in tasks.iterdir()}
        self.assertIn("SDL_ZenityFileD", threads, "the thread the shutdown lets finish")
        began = time.monotonic()
        self.keys("BackSpace", "Escape")
        self.assertEqual(self.wait_exit(), 1)
        self.assertLess(time.monotonic() - began, 5, "quitting is not held up")
        self.assertEqual(ours & set(processes_mentioning("--file-selection")), set(),
                         "the dialog is gone with the launcher")
        self.assertTrue(hold.exists(), "it was ended, not answered")

    def test_choice_is_taken_without_the_picker(self):
        self.env["ZENITY_ANSWER"] = str(self.disc)
        self.start()
        self.keys("Return")
        self.wait_for(self.log.exists, what="the dialog")
        # The sidebar button turns into an active "Build Game".
        self.wait_for(lambda: self.pixel(12, 336)[0] > 200, what="the disc to be taken")
        self.assertFalse(self.picker_shown())
        self.keys("BackSpace", "Escape")
        self.assertEqual(self.wait_exit(), 1)
        self.assertEqual(settings_of(self.root)["game_source"], str(self.disc))
        self.assertIn("--file-selection", self.log.read_text())


# The Build Game row's button, where "Build" becomes "Build Anyway?".
BUILD_BUTTON = (498, 250, 40, 18)
READY = (107, 203, 139)
DANGER_LIGHT = (222, 95, 86)
# The found list's column of tags ("Disc 2", "not Xbox").
TAG_COLUMN_X = 392


class DiscWarningTest(DiscPickerCase):
    """A disc chosen in the dialog (a zenity on PATH) is read before it is
    taken: a Disc 2 builds at the first press; an image that is likely the
    wrong one makes the first press start nothing and turn the button into
    "Build Anyway?", and the second press builds."""

    def setUp(self):
        super().setUp()
        self.log = self.tmp / "zenity.log"
        self.env["PATH"] = str(FIXTURES / "zenity") + os.pathsep + self.env["PATH"]
        self.env["ZENITY_LOG"] = str(self.log)

    def choose(self, disc):
        self.env["ZENITY_ANSWER"] = str(disc)
        self.start()
        self.keys("Return")  # the "Disc 2 ISO" row
        self.wait_for(self.log.exists, what="the dialog")
        # The sidebar button turns into an active "Build Game".
        self.wait_for(lambda: self.pixel(12, 336)[0] > 200, what="the disc to be taken")

    def needs_a_second_press(self, disc):
        self.choose(disc)
        button = self.region_hash(*BUILD_BUTTON)
        self.click(*PRIMARY)  # "Build Game"
        self.wait_for(lambda: self.region_hash(*BUILD_BUTTON) != button,
                      what='the button to read "Build Anyway?"')
        self.assertTrue(self.any_near(self.FOOTER_TEXT, ACCENT), "the footer says why")
        self.assertFalse(self.build_is_running(), "the first press starts nothing")
        self.assertFalse((self.root / "build-signals").exists())
        self.answer_click(*PRIMARY)  # within the four seconds
        self.wait_for(self.build_is_running, what="the build to start")
        self.build_and_play(lambda: self.keys("F5"))
        self.assertEqual(settings_of(self.root)["game_source"], str(disc))

    def test_a_disc_2_builds_at_the_first_press(self):
        disc = self.downloads / "Disc 2 (Europe).ISO"
        self.choose(disc)
        self.click(*PRIMARY)  # "Build Game"
        self.wait_for(self.build_is_running, what="the build to start")
        self.build_and_play(lambda: self.keys("F5"))
        self.assertEqual(settings_of(self.root)["game_source"], str(disc))

    def test_a_text_file_named_iso_needs_a_second_press(self):
        disc = self.downloads / "notes.iso"
        disc.write_text("shopping list\n")
        self.needs_a_second_press(disc)

    def test_a_disc_1_needs_a_second_press(self):
        disc = self.downloads / "Disc 1.iso"
        make_disc_image(disc, "--disc", "1/2")
        self.needs_a_second_press(disc)

    def test_a_cut_off_image_needs_a_second_press(self):
        disc = self.downloads / "half.iso"
        make_disc_image(disc, "--size", "70000")
        self.needs_a_second_press(disc)


class PickerTagsTest(DiscPickerCase):
    def test_tags_show_and_the_newest_disc_2_is_focused(self):
        # Newest first: a text file, a Disc 1, then the Disc 2 (Europe) and
        # the game root's own Disc 2.
        (self.downloads / "Spellings" / "disc2.XISO").write_bytes(b"not an image")
        make_disc_image(self.downloads / "nested" / "deeper" / "Disc Two.xiso", "--disc", "1/2")
        now = time.time()
        os.utime(self.downloads / "Spellings" / "disc2.XISO", (now - 100, now - 100))
        os.utime(self.downloads / "nested" / "deeper" / "Disc Two.xiso", (now - 200, now - 200))
        self.start()
        self.keys("Return")  # the dialog fails, the picker opens
        self.wait_for(self.picker_shown, what="the disc picker")
        self.wait_rows(4)
        tag = lambda row: (TAG_COLUMN_X, self.row_y(row) - 4, 48, 8)
        self.wait_for(lambda: self.any_near(tag(2), READY), what="the Disc 2 tag")
        self.wait_for(lambda: self.any_near(tag(0), DANGER_LIGHT), what="the not Xbox tag")
        self.assertTrue(self.any_near(tag(1), DANGER_LIGHT), "the Disc 1 tag warns")
        self.assertTrue(self.any_near(tag(3), READY), "the game root's Disc 2")
        # One press takes the focused image: the newest Disc 2, not the
        # newer Disc 1 or text file.
        self.changes(lambda: self.keys("Return"), self.TITLE)
        self.assertFalse(self.picker_shown())
        self.keys("BackSpace", "Escape")
        self.assertEqual(self.wait_exit(), 1)
        self.assertEqual(settings_of(self.root)["game_source"],
                         str(self.downloads / "Disc 2 (Europe).ISO"))


def cpu_ticks(pid):
    """User plus system clock ticks a live process has used."""
    fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(") ", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def canvas_scale(width, height):
    """The launcher's canvas scale in a window of width x height pixels: a
    whole factor from 2 up, else the largest fraction that fits."""
    fit = min(width / 640, height / 400)
    return int(fit) if fit >= 2 else fit


class WindowManagerCase(LauncherCase):
    """The same, with a window manager (openbox) on the X server, so that
    the launcher's window can be minimized and restored as on a desktop.
    The window manager fits the window to the screen, so canvas positions
    are mapped through the window's size and the canvas scale it gives,
    relative to the window."""

    def setUp(self):
        super().setUp()
        ready = self.tmp / "window-manager-ready"
        self.window_manager = subprocess.Popen(
            ["openbox", "--sm-disable", "--startup", f"touch '{ready}'"], env=self.env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wait_for(ready.exists, what="the window manager")

    def tearDown(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)
        self.window_manager.terminate()
        self.window_manager.wait(10)
        super().tearDown()

    def start(self, *args, **kwargs):
        super().start(*args, **kwargs)
        # The window may have been made again since it first appeared.
        self.wait_for(self.sidebar_painted, what="the first frame")
        self.window = self.visible_window()
        self.xdotool("windowfocus", "--sync", self.window)

    def visible_window(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", TITLE],
                               env=self.env, capture_output=True, text=True).stdout.split()
        return found[-1] if found else None

    def canvas(self, x, y):
        """Window position of the logical canvas position (x, y)."""
        shell = self.xdotool("getwindowgeometry", "--shell", self.window)
        geometry = dict(line.split("=") for line in shell.split())
        width, height = int(geometry["WIDTH"]), int(geometry["HEIGHT"])
        scale = canvas_scale(width, height)
        return ((width - int(640 * scale)) // 2 + int(x * scale),
                (height - int(400 * scale)) // 2 + int(y * scale))

    def click(self, x, y):
        wx, wy = self.canvas(x, y)
        self.pressed_at = time.monotonic()
        self.xdotool("mousemove", "--window", self.window, str(wx), str(wy), "click", "1")
        time.sleep(0.2)

    def colours(self, x, y, w, h):
        """The set of RGB colours in the logical region (empty while the
        window is not shown)."""
        left, top = self.canvas(x, y)
        right, bottom = self.canvas(x + w, y + h)
        raw = subprocess.run(
            ["import", "-window", self.window, "-crop",
             f"{right - left}x{bottom - top}+{left}+{top}", "-depth", "8", "rgb:-"],
            env=self.env, capture_output=True).stdout
        return {tuple(raw[i:i + 3]) for i in range(0, len(raw) - 2, 3)}

    def sidebar_painted(self):
        """A window that was mapped but not painted is black; the sidebar
        never is."""
        self.window = self.window or self.visible_window()
        return bool(self.window) and any(sum(c) > 20 for c in self.colours(40, 200, 4, 4))

    def play_lit(self):
        # The sidebar button in the accent colour (lighter under the
        # pointer): "PLAY (F5)", once built.
        return any(near(c, ACCENT) or near(c, ACCENT_LIGHT) for c in self.colours(12, 336, 4, 4))

    def minimize(self):
        self.xdotool("windowminimize", "--sync", self.window)
        self.wait_for(lambda: self.visible_window() is None, what="the window to be unmapped")

    def restore(self):
        self.xdotool("windowactivate", "--sync", self.window)
        self.wait_for(lambda: self.visible_window() == self.window, what="the window to be mapped")


class MinimizedWindowTest(WindowManagerCase):
    """A build that ends while the launcher is minimized: the launcher
    costs next to nothing meanwhile, handles the build's end, and shows it
    once restored."""

    MINIMIZED_SECONDS = 10
    # Far above what a waiting launcher uses (well under 1%), far below a
    # painting one (a whole core or more).
    MOST_CPU = 0.10
    FOOTER_TEXT = (152, 371, 200, 20)

    def minimized_build_ends_and_plays(self):
        (self.root / "build-seconds").write_text("3")
        self.write_settings(game_source=str(self.disc), checkUpdates=False)
        self.start()
        self.click(*PRIMARY)  # "Build Game"
        self.wait_for(self.build_is_running, what="the build to start")
        self.minimize()
        before = cpu_ticks(self.process.pid)
        began = time.monotonic()
        time.sleep(self.MINIMIZED_SECONDS)
        used = (cpu_ticks(self.process.pid) - before) / os.sysconf("SC_CLK_TCK")
        load = used / (time.monotonic() - began)
        self.assertLess(load, self.MOST_CPU, f"{100 * load:.1f}% of a core while minimized")
        self.assertTrue(self.runner().exists())
        self.assertFalse(self.build_is_running(), "the build's end was handled while hidden")
        self.restore()
        self.wait_for(self.play_lit, timeout=10, what="the restored window to show PLAY")
        self.assertTrue(any(near(c, ACCENT) for c in self.colours(*self.FOOTER_TEXT)),
                        "the footer shows the build's result")
        self.keys("F5")
        self.assertEqual(self.wait_exit(), 0)

    def test_desktop_window(self):
        self.minimized_build_ends_and_plays()

    def test_steam_mode_fullscreen(self):
        self.env["SteamDeck"] = "1"
        self.minimized_build_ends_and_plays()


class InviteTest(LauncherCase):
    def test_join_discord_opens_the_configured_address(self):
        log = self.tmp / "xdg-open.log"
        self.env["PATH"] = str(FIXTURES / "bin") + os.pathsep + self.env.get("PATH", "")
        self.env["XDG_OPEN_LOG"] = str(log)
        self.write_settings(checkUpdates=False)
        self.start()
        self.click(*DISCORD)
        self.wait_for(log.exists, what="the URL handler")
        self.assertEqual(log.read_text().split(), [INVITE_URL])
        self.keys("BackSpace", "Escape")
        self.assertEqual(self.wait_exit(), 1)


class WindowManagedCase(WindowManagerCase):
    """The launcher on a screen of `screen` pixels under openbox, its
    window's place, frame and canvas scale read from the X server; pixels
    are probed on the whole screen."""

    def setUp(self):
        super().setUp()
        self.screen_w, self.screen_h = (int(n) for n in self.screen.split("x"))

    def start_framed(self):
        """Starts the launcher and waits until the picture sits where the
        window's settled place and size put it."""
        self.start()
        self.wait_for(self.settled, what="a painted frame in a settled window")

    def settled(self):
        """Reads the window's geometry; true once the header's status square
        is painted where that geometry puts it."""
        # xwininfo, since xdotool counts a reparenting frame's offset twice.
        info = subprocess.run(["xwininfo", "-id", self.window], env=self.env, capture_output=True,
                              text=True).stdout
        fields = dict(line.strip().split(": ", 1) for line in info.splitlines() if ": " in line)
        self.win = tuple(int(fields[k]) for k in ("Absolute upper-left X",
                                                  "Absolute upper-left Y", "Width", "Height"))
        extents = subprocess.run(["xprop", "-id", self.window, "_NET_FRAME_EXTENTS"], env=self.env,
                                 capture_output=True, text=True).stdout
        if "=" not in extents:
            return False
        self.frame = tuple(int(n) for n in extents.split("=")[1].split(","))  # l, r, t, b
        x, y, w, h = self.win
        self.scale = canvas_scale(w, h)
        shown_w, shown_h = int(640 * self.scale), int(400 * self.scale)
        self.origin = (x + (w - shown_w) / 2, y + (h - shown_h) / 2)
        return near(self.screen_pixel(*self.at(219, 13)), ACCENT, 12)

    def at(self, x, y):
        """The screen pixel of the logical canvas position (x, y)."""
        return (int(self.origin[0] + x * self.scale), int(self.origin[1] + y * self.scale))

    def screen_pixel(self, x, y):
        out = subprocess.run(["import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth",
                              "8", "rgb:-"], env=self.env, check=True,
                             capture_output=True).stdout
        return tuple(out[:3])

    def canvas_pixel(self, x, y):
        return self.screen_pixel(*self.at(x, y))

    def click_canvas(self, x, y):
        sx, sy = self.at(x, y)
        self.xdotool("mousemove", str(sx), str(sy), "click", "1")

    def accent_at(self, x, y):
        pixel = self.canvas_pixel(x, y)
        return near(pixel, ACCENT, 14) or near(pixel, ACCENT_LIGHT, 14)


# The Resolution row heads the Video tab: its chips (left edge, width) end
# six pixels left of the list's right edge at 624; their fill spans y 92 to
# 108 and the label starts five pixels in, so a probe three pixels in at
# y 94 sees only the fill.
RESOLUTION_CHIPS = {480: (384, 42), 720: (426, 42), 1080: (468, 50), 1440: (518, 50),
                    2160: (568, 50)}


def chip_probe(height):
    return (RESOLUTION_CHIPS[height][0] + 3, 94)


def chip_middle(height):
    left, width = RESOLUTION_CHIPS[height]
    return (left + width // 2, 100)


class ScreenSizeCase(WindowManagedCase):
    """One screen size: the window and its frame fit on the screen, the
    canvas is drawn at `want_scale` (or between 1.5 and 2), and the picture
    is where that scale puts it, from the header to the Video tab's chips
    at the right edge. LAUNCHER_SHOTS_DIR keeps a screenshot."""

    want_scale = None  # a whole factor expected, or None for 1.5 <= f < 2
    resolution = 720  # the chip the display's height selects by default

    def check_screen(self):
        self.write_settings(checkUpdates=False)
        self.start_framed()
        x, y, w, h = self.win
        left, right, top, bottom = self.frame
        self.assertGreaterEqual(x - left, 0)
        self.assertGreaterEqual(y - top, 0)
        self.assertLessEqual(x + w + right, self.screen_w)
        self.assertLessEqual(y + h + bottom, self.screen_h)
        if self.want_scale:
            self.assertEqual(self.scale, self.want_scale)
        else:
            self.assertGreaterEqual(self.scale, 1.5)
            self.assertLess(self.scale, 2)
        self.assertTrue(self.accent_at(118, 51), "the selected tab's marker")
        self.keys("e")  # the Video tab
        self.wait_for(lambda: self.accent_at(*chip_probe(self.resolution)),
                      what="the Video tab with its current Resolution chip")
        shots = os.environ.get("LAUNCHER_SHOTS_DIR")
        if shots:
            pathlib.Path(shots).mkdir(parents=True, exist_ok=True)
            subprocess.run(["import", "-window", "root", f"{shots}/{self.screen}.png"],
                           env=self.env, check=True)
        self.keys("BackSpace", "Escape")
        self.assertEqual(self.wait_exit(), 1)


class LargeScreenTest(ScreenSizeCase):
    screen = "1920x1080"
    want_scale = 2
    resolution = 1080

    def test_window_fits_at_2x(self):
        self.check_screen()


class LaptopScreenTest(ScreenSizeCase):
    screen = "1366x768"

    def test_window_fits_above_1_5x(self):
        self.check_screen()

    def test_clicks_through_the_scaled_picture_change_the_resolution(self):
        self.write_settings(checkUpdates=False)
        self.start_framed()
        self.click_canvas(*tab_point(1))
        self.wait_for(lambda: self.accent_at(*chip_probe(720)), what="the Video tab")
        self.click_canvas(*chip_middle(2160))
        self.wait_for(lambda: self.accent_at(*chip_probe(2160)), what="2160p chosen")
        self.keys("BackSpace", "Escape")
        self.assertEqual(self.wait_exit(), 1)
        self.assertEqual(settings_of(self.root)["height"], 2160)


class FramedDesktopScreenTest(ScreenSizeCase):
    screen = "1280x800"
    resolution = 720

    def test_window_fits_above_1_5x(self):
        self.check_screen()


class SmallLaptopScreenTest(ScreenSizeCase):
    screen = "1280x720"

    def test_window_fits_above_1_5x(self):
        self.check_screen()


if __name__ == "__main__":
    unittest.main()


def drawn_frames(log_path):
    """The frames of a text log: each a list of (x, y, scale percent, text)."""
    frames = []
    try:
        lines = log_path.read_text(errors="replace").splitlines()
    except OSError:
        return frames
    for line in lines:
        if line == "frame":
            frames.append([])
        elif frames:
            x, y, scale, text = (line.split(" ", 3) + [""])[:4]
            frames[-1].append((int(x), int(y), int(scale), text))
    return frames


def footer_lines(frame):
    """The footer's description lines of a frame, top to bottom, joined as
    the player reads them (a line ending in "/" goes on without a space)."""
    lines = sorted((y, text) for x, y, scale, text in frame if x == 152 and y >= 362)
    joined = ""
    for _, text in lines:
        joined += ("" if not joined or joined.endswith("/") else " ") + text
    return lines, joined


# Texts that end in dots of their own.
OWN_DOTS = ("Working...",)


def cut_texts(frame):
    """The texts of a frame that end in "...": cut short."""
    return [text for _, _, _, text in frame
            if text.endswith("...") and text not in OWN_DOTS and not text.startswith("Checking ")]


class WholeTextsTest(LauncherCase):
    """What the player must read reaches them whole, read from the text log
    the launcher writes of every frame it draws."""

    def setUp(self):
        super().setUp()
        self.text_log = self.tmp / "texts.log"
        self.env["LAUNCHER_TEXT_LOG"] = str(self.text_log)
        self.write_settings(checkUpdates=False)

    def last_frame(self):
        frames = drawn_frames(self.text_log)
        return frames[-1] if frames else []

    def wait_footer(self, condition, what):
        """Waits for a frame whose footer text meets `condition`; returns it."""
        found = []

        def seen():
            frame = self.last_frame()
            if frame and condition(footer_lines(frame)[1]):
                found.append(frame)
                return True
            return False

        self.wait_for(seen, what=what + " (footer: " + footer_lines(self.last_frame())[1] + ")")
        return found[-1]

    def assert_whole(self, frame):
        self.assertEqual(cut_texts(frame), [])
        lines, _ = footer_lines(frame)
        self.assertLessEqual(len(lines), 3)
        for y, text in lines:
            self.assertGreaterEqual(y, 362)
            self.assertLessEqual(y + 8, 400)

    def test_the_first_screen_says_what_to_do(self):
        self.start()
        sentence = "No disc chosen. Not built yet: choose your Disc 2 ISO, then Build"
        frame = self.wait_footer(lambda text: text == sentence, "the first screen's footer")
        self.assert_whole(frame)

    def test_the_lighting_row_is_described_whole(self):
        self.start()
        # The pointer rests on the header, so no row is hovered: the footer
        # describes the selected one.
        self.xdotool("mousemove", "--window", self.window, "2", "2")
        self.keys("e")  # the Video tab
        lighting = "Per-pixel smooths fighter and stage light; Original is Xbox vertex lighting"
        self.wait_footer(lambda text: text.startswith("Sets the render height"), "the Video tab")
        for _ in range(12):  # down the rows, one frame at a time, to Lighting
            before = footer_lines(self.last_frame())[1]
            if before == lighting:
                break
            self.keys("Down")
            self.wait_footer(lambda text, before=before: text != before, "the next row")
        frame = self.wait_footer(lambda text: text == lighting, "the Lighting description")
        self.assertEqual(footer_lines(frame)[1],
                         "Per-pixel smooths fighter and stage light; Original is Xbox vertex "
                         "lighting")
        self.assert_whole(frame)

    def test_the_free_space_refusal_shows_both_sizes_and_what_to_do(self):
        huge = self.root / "Huge Disc 2.iso"
        # A Disc 2, sparse: far more than the drive has free.
        make_disc_image(huge, "--size", str(15 * 10**12))
        self.write_settings(checkUpdates=False, game_source=str(huge))
        self.start()
        self.click(*PRIMARY)  # "Build Game"
        frame = self.wait_footer(lambda text: text.startswith("Only "), "the refusal")
        text = footer_lines(frame)[1]
        self.assertRegex(text, r"^Only [0-9.]+ [KMGT]?B free for a 15\.0 TB disc\. "
                               r"Press Build Game again to build anyway$")
        self.assert_whole(frame)
        self.assertFalse((self.root / "private" / "build.log").exists(), "nothing started")

    def test_a_missing_build_script_is_named_and_nothing_starts(self):
        (self.root / "build_game.sh").unlink()
        self.write_settings(checkUpdates=False, game_source=str(self.disc))
        self.start()
        self.click(*PRIMARY)  # "Build Game"
        frame = self.wait_footer(lambda text: "build_game.sh" in text, "the missing script")
        self.assertEqual(footer_lines(frame)[1], "build_game.sh is missing from the game folder")
        self.assert_whole(frame)
        self.assertFalse((self.root / "private" / "build.log").exists(), "no log was written")
        self.assertFalse(self.build_is_running())

    def test_the_progress_line_keeps_its_percentage(self):
        script = self.root / "build_game.sh"
        script.write_text("#!/bin/sh\n"
                          "echo 'Reading the disc'\n"
                          "printf '\\033[32mExtracting game files from the disc image: 30%%"
                          "\\033[0m\\n'\n"
                          "sleep 600\n")
        script.chmod(0o755)
        self.write_settings(checkUpdates=False, game_source=str(self.disc))
        self.start()
        self.click(*PRIMARY)
        shown = []

        def progress():
            for x, y, _, text in self.last_frame():
                if (x, y) == (160, 341) and text.startswith("BUILDING "):
                    shown.append(text)
                    return text.endswith("30%")
            return False

        self.wait_for(progress, what="the percentage")
        self.assertNotIn("\033", shown[-1], "colour codes are left out")
        self.assertIn("...", shown[-1], "the line was shortened in its middle")
        self.assertEqual(cut_texts(self.last_frame()), [])
        self.process.terminate()
        self.wait_exit()


class PickerWholeTextsTest(DiscPickerCase):
    """The disc picker with a long file name, read from the text log."""

    def test_a_long_name_keeps_its_start_and_extension_and_no_sentence_is_cut(self):
        long_name = "Valdremoscrix 2 Zenthora - Disc 2 of 2 (Europe) (En,Fr,De) " + "x" * 180 + ".iso"
        self.assertEqual(len(long_name.encode()), 243)
        disc = self.downloads / long_name
        make_disc_image(disc)  # the newest Disc 2: the picker focuses it
        text_log = self.tmp / "texts.log"
        self.env["LAUNCHER_TEXT_LOG"] = str(text_log)
        self.start()
        self.xdotool("mousemove", "--window", self.window, "2", "2")
        self.keys("Return")  # the "Disc 2 ISO" row: the dialog fails, the picker opens
        done = "Disc images in these places, newest first"

        def searched():
            frames = drawn_frames(text_log)
            return bool(frames) and any(text == done for _, _, _, text in frames[-1])

        self.wait_for(searched, what="the search to end")
        frame = drawn_frames(text_log)[-1]
        self.assertEqual(cut_texts(frame), [])
        row = [text for x, y, _, text in frame if x == 160 and text.startswith("Valdremoscrix")]
        self.assertEqual(len(row), 1, frame)
        self.assertIn("...", row[0])
        self.assertTrue(row[0].endswith(".iso"), row[0])
        # A key clears the status line; the footer then names the focused image.
        self.keys("Down", "Up")
        self.wait_for(lambda: footer_lines(drawn_frames(text_log)[-1])[1].endswith(".iso"),
                      what="the footer to name the image")
        frame = drawn_frames(text_log)[-1]
        self.assertEqual(cut_texts(frame), [])
        _, footer = footer_lines(frame)
        self.assertTrue(footer.startswith("~/Dow"), footer)
        self.process.terminate()
        self.wait_exit()
