"""The launcher's command line, run as a start script runs it but with no
display at all: what is not a run (--help, --version, a game root that is
not a folder) is answered with status 1 before SDL starts, so no window
could open and no "SDL_Init failed" line can appear; an existing folder
whose name starts with a dash is still a game root and opens.

Usage: command_line_test.py LAUNCHER VERSION
"""
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

LAUNCHER = sys.argv.pop(1) if len(sys.argv) > 1 else "build/main/launcher"
VERSION = sys.argv.pop(1) if len(sys.argv) > 1 else "1.0.0"
# A start is answered at once; the bound is for a loaded machine.
ANSWER_WITHIN_S = 2.0


def no_display_environment():
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEO_DRIVER", "LAUNCHER_TEXT_LOG"):
        env.pop(name, None)
    return env


class CommandLine(unittest.TestCase):
    def setUp(self):
        self.tmp = pathlib.Path(tempfile.mkdtemp(prefix="launcher-command-line-"))
        self.addCleanup(shutil.rmtree, self.tmp, True)
        (self.tmp / "some-file").write_text("not a folder\n")
        (self.tmp / "-dash").mkdir()

    def run_launcher(self, *args, env=None):
        started = time.monotonic()
        result = subprocess.run([LAUNCHER, *args], cwd=self.tmp, capture_output=True, text=True,
                                env=env or no_display_environment(), timeout=30)
        return result, time.monotonic() - started

    def test_a_root_that_is_not_a_folder_is_one_line_and_status_1(self):
        cases = [
            ("/no/such/folder", "No such file or directory"),
            ("some-file", "Not a directory"),
            ("--bogus", "No such file or directory"),
            ("some-file/game", "Not a directory"),
        ]
        for root, reason in cases:
            with self.subTest(root):
                result, took = self.run_launcher(root)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, f"launcher: {root} is not a folder: {reason}\n")
                self.assertEqual(result.stdout, "")
                self.assertLess(took, ANSWER_WITHIN_S)
                self.assertEqual(sorted(p.name for p in self.tmp.iterdir()),
                                 ["-dash", "some-file"])

    def test_help_and_version_print_and_never_start_the_game(self):
        result, took = self.run_launcher("--help")
        self.assertEqual((result.returncode, result.stderr), (1, ""))
        self.assertLess(took, ANSWER_WITHIN_S)
        self.assertTrue(result.stdout.startswith("Usage: launcher [GAME_ROOT]\n"), result.stdout)
        # What the argument is, the exit statuses, the environment read.
        words = " ".join(result.stdout.split())
        for said in ("GAME_ROOT is the port's folder", "0 Start Game was chosen",
                     "1 anything else", "SteamDeck", "SteamTenfoot"):
            self.assertIn(said, words)

        result, took = self.run_launcher("--version")
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (1, f"launcher {VERSION}\n", ""))
        self.assertLess(took, ANSWER_WITHIN_S)

    def test_a_dash_named_folder_is_a_game_root_that_opens(self):
        text_log = self.tmp / "text.log"
        env = dict(no_display_environment(), SDL_VIDEO_DRIVER="offscreen",
                   LAUNCHER_TEXT_LOG=str(text_log))
        launcher = subprocess.Popen([LAUNCHER, "-dash"], cwd=self.tmp, env=env,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            deadline = time.monotonic() + 60
            while not (text_log.exists() and "frame" in text_log.read_text()):
                if launcher.poll() is not None:
                    self.fail("the launcher ended: " + launcher.stderr.read())
                self.assertLess(time.monotonic(), deadline, "no frame was drawn")
                time.sleep(0.05)
            self.assertIn("VALDREMOSCRIX 2 ZENTHORA", text_log.read_text())
            launcher.send_signal(signal.SIGTERM)
            _, stderr = launcher.communicate(timeout=30)
        finally:
            if launcher.poll() is None:
                launcher.kill()
                launcher.wait(10)
        self.assertEqual(launcher.returncode, 1)
        self.assertNotIn("is not a folder", stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
