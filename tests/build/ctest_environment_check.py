"""Every GoogleTest program runs on the offscreen test environment whatever
its caller hands it: each one, started with a display, a Wayland socket and
real drivers in its environment, still passes its own environment test
(support/test_main.cpp). And no test property is named after a piece of an
environment list (what an unescaped list turns into).

Usage: ctest_environment_check.py BUILD_DIR
"""
import json
import os
import subprocess
import sys
import unittest

BUILD_DIR = sys.argv.pop(1) if len(sys.argv) > 1 else "."
ENVIRONMENT_TEST = "TestEnvironment.OffscreenDriversAndNoDisplay"
# What a desktop session would hand a test program started by hand.
CALLER = {"DISPLAY": ":0", "WAYLAND_DISPLAY": "wayland-0", "SDL_VIDEO_DRIVER": "x11",
          "SDL_AUDIO_DRIVER": "pulseaudio"}


def registered_tests():
    listing = subprocess.run(["ctest", "--test-dir", BUILD_DIR, "--show-only=json-v1"],
                             check=True, capture_output=True, text=True).stdout
    return json.loads(listing)["tests"]


def is_test_program(test):
    """A test found in one of the GoogleTest programs (tests_<area>)."""
    command = test.get("command") or [""]
    return command[0].rsplit("/", 1)[-1].startswith("tests_")


class DiscoveredTestEnvironment(unittest.TestCase):
    def setUp(self):
        self.tests = registered_tests()
        self.discovered = [t for t in self.tests if is_test_program(t)]
        self.assertTrue(self.discovered, "no discovered GoogleTest tests in " + BUILD_DIR)
        self.programs = sorted({t["command"][0] for t in self.discovered})

    def test_every_program_has_the_environment_test(self):
        for program in self.programs:
            names = {t["name"] for t in self.discovered if t["command"][0] == program}
            with self.subTest(program=program):
                self.assertIn(ENVIRONMENT_TEST, names)

    def test_every_program_sets_the_environment_over_its_callers(self):
        for program in self.programs:
            with self.subTest(program=program):
                run = subprocess.run([program, "--gtest_filter=" + ENVIRONMENT_TEST],
                                     env={**os.environ, **CALLER}, capture_output=True,
                                     text=True, timeout=60)
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                self.assertIn("[  PASSED  ] 1 test", run.stdout)

    def test_no_property_is_named_after_an_environment_entry(self):
        for test in self.tests:
            bogus = [p["name"] for p in test.get("properties", []) if "=" in p["name"]]
            with self.subTest(test=test["name"]):
                self.assertEqual(bogus, [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
