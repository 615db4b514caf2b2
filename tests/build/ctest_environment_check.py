"""Every test that gtest_discover_tests registers gets the whole test
environment: all four entries in its ENVIRONMENT property, and no property
whose name is a piece of that list (what an unescaped list turns into).

Usage: ctest_environment_check.py BUILD_DIR
"""
import json
import subprocess
import sys
import unittest

BUILD_DIR = sys.argv.pop(1) if len(sys.argv) > 1 else "."
EXPECTED = {"SDL_VIDEO_DRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=",
            "WAYLAND_DISPLAY="}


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

    def test_every_discovered_test_has_the_whole_environment(self):
        for test in self.discovered:
            properties = {p["name"]: p["value"] for p in test.get("properties", [])}
            with self.subTest(test=test["name"]):
                self.assertEqual(set(properties.get("ENVIRONMENT", [])), EXPECTED)

    def test_no_property_is_named_after_an_environment_entry(self):
        for test in self.tests:
            bogus = [p["name"] for p in test.get("properties", []) if "=" in p["name"]]
            with self.subTest(test=test["name"]):
                self.assertEqual(bogus, [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
