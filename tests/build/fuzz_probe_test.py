"""The fuzz target's configure-time probe, on scratch builds of this source
tree: a clang that cannot link -fsanitize=fuzzer,address,undefined (here the
real clang pointed at a resource directory without its runtime, as on a
machine without libclang-rt-dev) leaves the fuzz target out with a status
line, and the rest of the build still builds.

Usage: fuzz_probe_test.py SOURCE_DIR SDL_CONFIG_DIR
(SDL_CONFIG_DIR holds the SDL3Config.cmake that the scratch builds use.)
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else "../..")
SDL_CONFIG_DIR = sys.argv.pop(1) if len(sys.argv) > 1 else ""
CLANG = shutil.which("clang++")
NO_RUNTIME = "-DLAUNCHER_FUZZ_FLAGS=-resource-dir=/nonexistent"
JOBS = str(min(4, os.cpu_count() or 1))


def configure(build, *options):
    return subprocess.run(
        ["cmake", "-S", str(SOURCE), "-B", str(build), "-G", "Ninja",
         "-DLAUNCHER_BUILD_TESTS=OFF", "-DLAUNCHER_BUILD_BENCHMARKS=OFF",
         "-DLAUNCHER_SYSTEM_SDL=ON", "-DSDL3_DIR=" + SDL_CONFIG_DIR, *options],
        capture_output=True, text=True)


def fuzz_status(output):
    """CMake's messages with their line breaks undone."""
    return " ".join(output.split())


def clang_links_fuzzers(scratch):
    """An oracle apart from the probe: can this clang link a fuzz target?"""
    source = scratch / "oracle.cpp"
    source.write_text('#include <cstddef>\n#include <cstdint>\n'
                      'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t)'
                      ' { return 0; }\n')
    result = subprocess.run([CLANG, "-fsanitize=fuzzer,address,undefined", str(source),
                             "-o", str(scratch / "oracle")], capture_output=True)
    return result.returncode == 0


class FuzzProbe(unittest.TestCase):
    def setUp(self):
        self.scratch = pathlib.Path(tempfile.mkdtemp(prefix="fuzz-probe-"))
        self.addCleanup(shutil.rmtree, self.scratch, True)

    def test_configure_outcomes(self):
        cases = [
            # (name, options, configure succeeds, status line says)
            ("off", ["-DLAUNCHER_FUZZ=OFF"], True,
             "Settings fuzz target: off (LAUNCHER_FUZZ=OFF)"),
            ("auto without runtime", ["-DLAUNCHER_FUZZ=AUTO", NO_RUNTIME], True,
             "Settings fuzz target: skipped, "),
            ("on without runtime", ["-DLAUNCHER_FUZZ=ON", NO_RUNTIME], False,
             "cannot link -fsanitize=fuzzer,address,undefined"),
            ("missing compiler", ["-DLAUNCHER_FUZZ_CXX=/nonexistent/clang++"], True,
             "Settings fuzz target: skipped, "),
            ("bad option", ["-DLAUNCHER_FUZZ=maybe"], False,
             "LAUNCHER_FUZZ must be AUTO, ON or OFF"),
        ]
        for name, options, succeeds, says in cases:
            with self.subTest(name):
                result = configure(self.scratch / name.replace(" ", "-"), *options)
                output = result.stdout + result.stderr
                self.assertEqual(result.returncode == 0, succeeds, output)
                self.assertIn(says, fuzz_status(output))

    @unittest.skipUnless(CLANG, "no clang++ on PATH")
    def test_without_runtime_the_rest_builds(self):
        build = self.scratch / "build"
        result = configure(build, NO_RUNTIME)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("Settings fuzz target: skipped, ", fuzz_status(result.stdout))
        self.assertIn("libclang_rt", (build / "fuzz" / "probe" / "probe.log").read_text())
        built = subprocess.run(["cmake", "--build", str(build), "-j", JOBS],
                               capture_output=True, text=True)
        self.assertEqual(built.returncode, 0, built.stdout[-4000:] + built.stderr[-4000:])
        self.assertTrue((build / "launcher").exists())
        self.assertFalse((build / "fuzz" / "settings_fuzz").exists())

    @unittest.skipUnless(CLANG, "no clang++ on PATH")
    def test_with_runtime_the_target_is_built(self):
        if not clang_links_fuzzers(self.scratch):
            self.skipTest(CLANG + " has no sanitizer runtime here")
        result = configure(self.scratch / "build")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("Settings fuzz target: built with", fuzz_status(result.stdout))


if __name__ == "__main__":
    unittest.main(verbosity=2)
