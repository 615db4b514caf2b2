"""The Makefile hands the build settings given on make's command line to
every script and configure it runs, each as one -D word whatever its
text holds, and nothing else: a LAUNCHER_* variable that only the
environment holds, or a variable of make's own (BUILD, JOBS), stays out.
Read from `make -n`, which prints the commands without running them.

Environment: LAUNCHER_SOURCE_DIR (the repository).
"""
import os
import pathlib
import shlex
import subprocess
import unittest

SOURCE = pathlib.Path(os.environ.get("LAUNCHER_SOURCE_DIR", "../.."))

# What each target runs that must get the settings, by its first word.
TAKERS = {
    "build": ["cmake"],
    "dist": ["scripts/dist.sh"],
    "run": ["scripts/run-demo.sh"],
    "test": ["cmake", "scripts/sanitizer-tests.sh", "scripts/host-tests.sh"],
    "fuzz": ["cmake"],
}


def commands(target, *variables, env=None):
    """The commands `make -n TARGET VARIABLES...` prints, each as words
    (a line of several commands joined by && split at them)."""
    env = {k: v for k, v in (env or os.environ).items()
           if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
    printed = subprocess.run(["make", "-n", "--no-print-directory", "-C", str(SOURCE), target,
                              *variables], capture_output=True, text=True, env=env, timeout=60,
                             check=True).stdout
    found = []
    for line in printed.splitlines():
        words = shlex.split(line)
        while "&&" in words:
            cut = words.index("&&")
            found.append(words[:cut])
            words = words[cut + 1:]
        found.append(words)
    return found


def settings_of(words):
    return [w for w in words if w.startswith("-DLAUNCHER_")]


class MakeSettings(unittest.TestCase):
    def test_each_setting_is_one_word_for_every_command_that_configures(self):
        given = {
            "LAUNCHER_APP_ID": "io.example.Port",
            "LAUNCHER_EXPECTED_TITLE_ID": "5A440002",
            # Spaces, a single quote and a dollar reach CMake as they are.
            "LAUNCHER_INVITE_URL": "https://example.org/it's $HOME & more",
        }
        expected = sorted(f"-D{name}={value}" for name, value in given.items())
        variables = [f"{name}={value}" for name, value in given.items()]
        for target, takers in TAKERS.items():
            with self.subTest(target):
                taking = [c for c in commands(target, *variables, "BUILD=build/x", "JOBS=3")
                          if c and c[0] in takers and (c[0] != "cmake" or "-S" in c)]
                self.assertEqual([c[0] for c in taking], takers)
                for command in taking:
                    self.assertEqual(sorted(settings_of(command)), expected, command)

    def test_only_the_command_line_gives_settings(self):
        env = dict(os.environ, LAUNCHER_APP_ID="from.the.environment",
                   LAUNCHER_APT_LOCK_TIMEOUT="60")
        (dist,) = [c for c in commands("dist", env=env) if c[0] == "scripts/dist.sh"]
        self.assertEqual(dist, ["scripts/dist.sh", "build/main"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
