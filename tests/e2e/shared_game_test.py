"""End-to-end tests of one game with two launchers open on it, and of the
window as the desktop sees it: the real binary in a private X server,
driven with xdotool. Each launcher's window is found by its process id;
the one being driven is raised and focused first, since both open at the
same place.

Environment (set by CTest): LAUNCHER_BINARY, LAUNCHER_APP_ID,
LAUNCHER_DESKTOP_DIR, LAUNCHER_SOURCE_DIR.
"""
import os
import pathlib
import shutil
import subprocess
import sys
import time
import unittest

from e2e_test import (ACCENT, ANSWER_GAP, BINARY, FIXTURES, SCALE, TITLE, LauncherCase,
                      drawn_frames, footer_lines, near)

APP_ID = os.environ.get("LAUNCHER_APP_ID", "launcher")
DESKTOP_DIR = pathlib.Path(os.environ.get("LAUNCHER_DESKTOP_DIR", "."))

FOOTER_TEXT = (152, 366, 250, 28)  # where the status message is written
CONTENT = (152, 60, 472, 280)  # the rows of the selected tab
SIDEBAR = (40, 200, 4, 4)  # never black once a frame is painted


class Window:
    """One launcher process and its window."""

    def __init__(self, case, process, by_pid=True):
        self.case = case
        self.process = process
        self.by_pid = by_pid  # else the only launcher window there is
        self.id = None

    def find(self):
        # By process alone: xdotool matches a name of any window besides.
        what = ["--pid", str(self.process.pid)] if self.by_pid else ["--name", TITLE]
        found = subprocess.run(["xdotool", "search", "--onlyvisible", *what], env=self.case.env,
                               capture_output=True, text=True).stdout.split()
        return found[-1] if found else None

    def colours(self, x, y, w, h):
        raw = subprocess.run(
            ["import", "-window", self.id, "-crop",
             f"{w * SCALE}x{h * SCALE}+{x * SCALE}+{y * SCALE}", "-depth", "8", "rgb:-"],
            env=self.case.env, capture_output=True).stdout
        return [tuple(raw[i:i + 3]) for i in range(0, len(raw) - 2, 3)]

    def painted(self):
        # SDL may make its X window again once the renderer exists: the
        # window is the one shown once a frame is painted.
        self.id = self.find()
        return bool(self.id) and any(sum(c) > 20 for c in self.colours(*SIDEBAR))

    def says_something(self):
        return any(near(c, ACCENT, 14) for c in self.colours(*FOOTER_TEXT))

    def drive(self):
        """Raises and focuses the window, so that it is seen and keyed."""
        self.case.xdotool("windowraise", self.id)
        self.case.xdotool("windowfocus", "--sync", self.id)
        self.case.wait_for(self.painted, what="the raised window's frame")

    def key(self, name, region=CONTENT):
        """Presses `name` and waits until the window shows the change."""
        self.drive()
        before = self.colours(*region)
        self.case.xdotool("key", "--clearmodifiers", name)
        self.case.wait_for(lambda: self.colours(*region) != before, what=f"{name} to show")

    def running(self):
        return self.process.poll() is None

    def quit(self):
        """Backspace to the tab list, Escape to quit; returns the status."""
        self.drive()
        self.case.xdotool("key", "--clearmodifiers", "BackSpace")
        self.case.xdotool("key", "--clearmodifiers", "Escape")
        self.process.communicate(timeout=15)
        return self.process.returncode


class SharedGameCase(LauncherCase):
    def launch(self, command=None, tries=2):
        process = subprocess.Popen(command or [BINARY, str(self.root)], cwd=self.tmp,
                                   env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   text=True)
        window = Window(self, process, by_pid=command is None)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait(10)))
        self.wait_for(lambda: process.poll() is not None or window.painted(), timeout=40,
                      what="the first frame")
        if process.poll() is not None:
            _, stderr = process.communicate()
            # A busy X server now and then refuses a new client; that one
            # start is made again, any other early end is a failure.
            if "No available video device" in stderr and tries > 1:
                return self.launch(command, tries - 1)
            self.fail(f"the launcher ended before its first frame: {stderr}")
        return window

    def settings_bytes(self):
        return (self.root / "private" / "launcher.json").read_bytes()

    def launcher_written_settings(self):
        """The settings file as a launcher writes it, every value normalised,
        with a key of the game's own among them."""
        self.write_settings(checkUpdates=False, gameOwn={"keep": [1, "a,b"]})
        self.assertEqual(self.launch().quit(), 1)
        return self.settings_bytes()


def change_resolution(window, key):
    """Video tab, first row: Resolution one choice to the right or left."""
    window.key("e")
    window.key(key)


def quieten_hit_voices(window):
    """Audio tab, second row: Hit Voices from Normal to Quiet."""
    window.key("e")
    window.key("e")
    window.key("Down")
    window.key("Left")


class TwoLaunchersSettingsTest(SharedGameCase):
    def test_different_settings_both_survive_in_either_order(self):
        for first_quits in ("A", "B"):
            with self.subTest(first_quits=first_quits):
                start = self.launcher_written_settings()
                self.assertIn(b'"height": 720', start)
                self.assertIn(b'"hitVoiceVolume": "normal"', start)
                a, b = self.launch(), self.launch()
                change_resolution(a, "Right")  # 720p -> 1080p
                quieten_hit_voices(b)
                order = (a, b) if first_quits == "A" else (b, a)
                for window in order:
                    self.assertEqual(window.quit(), 1)
                # Both changes, and every other byte as it was.
                expected = start.replace(b'"height": 720', b'"height": 1080').replace(
                    b'"hitVoiceVolume": "normal"', b'"hitVoiceVolume": "quiet"')
                self.assertEqual(self.settings_bytes().decode(), expected.decode())

    def test_the_same_setting_changed_in_both_the_later_quit_wins(self):
        for first_quits, wins in (("A", b'"height": 480'), ("B", b'"height": 1080')):
            with self.subTest(first_quits=first_quits):
                start = self.launcher_written_settings()
                a, b = self.launch(), self.launch()
                change_resolution(a, "Right")  # 720p -> 1080p
                change_resolution(b, "Left")  # 720p -> 480p
                order = (a, b) if first_quits == "A" else (b, a)
                for window in order:
                    self.assertEqual(window.quit(), 1)
                self.assertEqual(self.settings_bytes().decode(),
                                 start.replace(b'"height": 720', wins).decode())


class TwoLaunchersBuildTest(SharedGameCase):
    def test_play_in_the_second_launcher_waits_for_the_first_ones_rebuild(self):
        runner = self.runner()
        runner.parent.mkdir(parents=True)
        runner.write_text("#!/bin/sh\n")
        runner.chmod(0o755)
        (self.root / "build-seconds").write_text("60")
        self.write_settings(game_source=str(self.disc), checkUpdates=False)
        a = self.launch()
        # The Game tab opens on Start Game: two rows down is Rebuild.
        a.key("Down")
        a.key("Down")
        a.drive()
        self.xdotool("key", "--clearmodifiers", "Return")
        self.wait_for(self.build_is_running, what="the rebuild to start")

        b = self.launch()
        b.drive()
        self.assertTrue(b.says_something(), "the second launcher says so from its first frame")
        b.key("Down", FOOTER_TEXT)  # any key clears the message
        self.wait_for(lambda: not b.says_something(), what="the message to clear")
        for play in ("F5", "ctrl+Return"):
            self.xdotool("key", "--clearmodifiers", play)
            self.wait_for(lambda: not b.running() or b.says_something(),
                          what=f"the answer to {play}")
            self.assertTrue(b.running(), f"{play} starts nothing while the rebuild runs")
            b.key("Up", FOOTER_TEXT)
            self.wait_for(lambda: not b.says_something(), what="the message to clear")

        # Once the first launcher has stopped its build, play starts.
        a.process.terminate()
        a.process.communicate(timeout=15)
        self.wait_for(lambda: not self.build_is_running(), what="the build to be gone")
        b.drive()
        self.xdotool("key", "--clearmodifiers", "F5")
        b.process.communicate(timeout=15)
        self.assertEqual(b.process.returncode, 0)


class DesktopTest(SharedGameCase):
    def test_the_entry_validates_and_claims_the_window(self):
        entry = DESKTOP_DIR / f"{APP_ID}.desktop"
        result = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True,
                                text=True)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        self.assertIn(f"StartupWMClass={APP_ID}", entry.read_text().splitlines())
        self.assertTrue((DESKTOP_DIR / f"{APP_ID}.png").is_file(), "the icon slot it names")

        window = self.launch()
        said = subprocess.run(["xprop", "-id", window.id, "WM_CLASS"], env=self.env,
                              capture_output=True, text=True, check=True, timeout=10).stdout
        # WM_CLASS(STRING) = "instance", "class"
        self.assertEqual(said.split("=", 1)[1].split(",")[-1].strip(), f'"{APP_ID}"', said)
        self.assertEqual(window.quit(), 1)


PROGRESS_LINE = (160, 341, 390, 8)  # the progress panel's line while a build runs
CANCEL = (592, 345)  # the middle of the progress panel's Cancel button
SILENCE = "The game folder is not answering"


class DeadGameFolderTest(SharedGameCase):
    """The game folder stops answering while the launcher runs (a FUSE
    mount whose server never reads, put over the game root in a mount
    namespace of the launcher's own): no frame waits for it, a build start
    says so in one line and starts nothing, a running build goes on being
    watched, the log viewer opens, and quitting ends within 5 seconds."""

    HELPER = FIXTURES / "hung" / "hang_later.py"

    def setUp(self):
        if os.geteuid() != 0 or not os.path.exists("/dev/fuse") or not shutil.which("unshare"):
            self.skipTest("needs root, /dev/fuse and unshare")
        super().setUp()
        self.trigger = self.tmp / "hang-now"
        self.write_settings(game_source=str(self.disc), checkUpdates=False)

    def launch_then_hang(self, before_the_hang=lambda window: None):
        window = self.launch(["unshare", "--mount", sys.executable, str(self.HELPER),
                              str(self.trigger), str(self.root), "--", BINARY, str(self.root)])
        before_the_hang(window)
        self.settings_before = self.settings_bytes()
        self.trigger.write_text("")
        self.wait_for(pathlib.Path(str(self.trigger) + ".done").exists, what="the hung mount")
        return window

    def start_build(self, window):
        """From the Disc 2 ISO row, Build Game, pressed."""
        window.key("Down")
        window.drive()
        self.xdotool("key", "--clearmodifiers", "Return")
        self.wait_for(self.build_is_running, what="the build to start")

    def answers_keys(self, window):
        """The selection moves, whatever the folder does: a frame loop that
        waited on the folder would never show it. (How long frames take
        beside a silent folder is measured in bench/hang_frames.cpp.)"""
        window.key("Up")
        window.key("Down")

    def log_viewer_says_the_folder_is_silent(self, window):
        """L opens the viewer at once; its "Reading ..." turns into the
        folder's silence after the 2 seconds, and Escape closes it."""
        window.key("l")
        shown = window.colours(*CONTENT)
        self.wait_for(lambda: window.colours(*CONTENT) != shown, timeout=6,
                      what="the viewer to say the folder is silent")
        window.key("Escape")

    def quit_within_five_seconds(self, window, *keys, answer=()):
        window.drive()
        began = time.monotonic()
        for name in keys:
            self.xdotool("key", "--clearmodifiers", name)
        if answer:
            time.sleep(ANSWER_GAP + 0.05)  # the exit's question is answered as a player does
        for name in answer:
            self.xdotool("key", "--clearmodifiers", name)
        _, stderr = window.process.communicate(timeout=15)
        self.assertLess(time.monotonic() - began, 5, "quitting is not held up")
        self.assertEqual(window.process.returncode, 1)
        self.assertIn("did not answer", stderr)
        self.assertEqual(self.settings_bytes(), self.settings_before, "nothing was written")

    def test_build_and_log_while_the_folder_does_not_answer(self):
        window = self.launch_then_hang()
        window.key("Down")  # from Disc 2 ISO to Build Game
        window.drive()
        self.xdotool("key", "--clearmodifiers", "Return")
        # Within the 2 seconds and a little, a frame that was never held up
        # says the folder is not answering (a key would clear it, so keys
        # come after).
        self.wait_for(window.says_something, timeout=6, what="the folder's silence said")
        self.assertFalse(self.build_is_running(), "no build was started")
        self.answers_keys(window)
        self.log_viewer_says_the_folder_is_silent(window)
        self.quit_within_five_seconds(window, "BackSpace", "Escape")

    def test_a_running_build_goes_on_while_the_folder_does_not_answer(self):
        (self.root / "build-seconds").write_text("60")

        window = self.launch_then_hang(self.start_build)
        # The progress line's clock goes on (beside the log's last news, the
        # footer saying the folder is silent) and keys are answered.
        first = window.colours(*PROGRESS_LINE)
        self.wait_for(lambda: window.colours(*PROGRESS_LINE) != first, timeout=4,
                      what="the progress line to move on")
        self.answers_keys(window)
        self.log_viewer_says_the_folder_is_silent(window)
        self.assertTrue(self.build_is_running(), "the build is not lost")
        # The first request arms, the second stops the build and quits.
        self.quit_within_five_seconds(window, "BackSpace", "Escape", answer=("Escape",))
        self.wait_for(lambda: not self.build_is_running(), what="the build's processes to end")

    def shown(self):
        """What the last frame drew, from the launcher's text log: the
        progress line's clock in seconds (None without one), the footer's
        text and the log viewer's heading."""
        frames = drawn_frames(self.text_log)
        frame = frames[-1] if frames else []
        progress = next((t for x, y, _, t in frame if (x, y) == PROGRESS_LINE[:2]), "")
        clock = None
        if progress.startswith("BUILDING "):
            minutes, seconds = progress.split()[1].split(":")
            clock = int(minutes) * 60 + int(seconds)
        heading = next((t for x, y, scale, t in frame if (x, y, scale) == (152, 54, 100)), "")
        return clock, footer_lines(frame)[1], heading

    def test_a_build_says_the_silence_and_can_be_cancelled(self):
        (self.root / "build-seconds").write_text("60")
        # Outside the game root, which is about to stop answering.
        self.text_log = self.tmp / "texts.log"
        self.env["LAUNCHER_TEXT_LOG"] = str(self.text_log)

        def build_and_open_the_log(window):
            self.start_build(window)
            window.key("l")
            self.wait_for(lambda: self.shown()[2].startswith("all "),
                          what="the viewer to show the log's lines")

        window = self.launch_then_hang(build_and_open_the_log)
        clock_at_hang = self.shown()[0]
        self.assertIsNotNone(clock_at_hang, "the progress line shows the build's time")
        # Within 3 seconds of the hang the clock has moved on, and the footer
        # and the viewer's heading say the folder is not answering.
        self.wait_for(lambda: self.shown()[1:] == (SILENCE, SILENCE), timeout=3,
                      what=f"the silence said (shown: {self.shown()})")
        self.assertGreater(self.shown()[0], clock_at_hang)
        self.assertTrue(window.says_something(), "the footer shows it as a status")
        silent_since = self.shown()[0]
        self.wait_for(lambda: self.shown()[0] > silent_since, timeout=3,
                      what="the clock to go on while the folder is silent")
        self.assertTrue(self.build_is_running(), "the build is not lost")

        # Cancel stops the build at once; the viewer's read still waits.
        window.drive()
        self.xdotool("mousemove", "--window", window.id, str(CANCEL[0] * SCALE),
                     str(CANCEL[1] * SCALE), "click", "1")
        self.wait_for(lambda: not self.build_is_running(), what="the build's processes to end")
        self.wait_for(lambda: self.shown()[1] == "Build cancelled", what="the cancel said")
        self.assertEqual(self.shown()[2], SILENCE)
        # Escape closes the viewer, Backspace leaves the rows, Escape quits.
        self.quit_within_five_seconds(window, "Escape", "BackSpace", "Escape")

    def test_a_build_that_ends_while_the_folder_does_not_answer_is_reported(self):
        # A build that fails once told to, its script read before the silence.
        end_now = self.tmp / "end-now"
        script = self.root / "build_game.sh"
        script.write_text(f"#!/bin/sh\nwhile [ ! -e '{end_now}' ]; do sleep 0.05; done\n"
                          "exit 1\n")
        script.chmod(0o755)

        window = self.launch_then_hang(self.start_build)
        window.key("Up", FOOTER_TEXT)  # the footer shows the row's description
        self.assertFalse(window.says_something())
        end_now.write_text("")
        self.wait_for(lambda: not self.build_is_running(), what="the build to end")
        # What the build left cannot be read: after the 2 seconds, one line.
        self.wait_for(window.says_something, timeout=6, what="the end to be reported")
        self.answers_keys(window)
        self.quit_within_five_seconds(window, "BackSpace", "Escape")


if __name__ == "__main__":
    unittest.main()
