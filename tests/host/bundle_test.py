"""Host-side tests of the launcher bundle (make dist). They run on the
machine itself, outside the build root: its own C library, its own Mesa,
no SDL 3. Each test unpacks the tarball under a path with a space and runs
the bundle's entry on its own Xvfb (or headless weston), on a game root in
a temporary directory.

Environment (set by tests/host/CMakeLists.txt): LAUNCHER_BUNDLE (the
tarball), LAUNCHER_SOURCE_DIR. The host tools (Xvfb, xdotool, weston, Mesa)
are installed by scripts/host-tests.sh.
"""
import json
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import screen  # noqa: E402

BUNDLE = pathlib.Path(os.environ.get("LAUNCHER_BUNDLE", "launcher.tar.gz"))
SOURCE = pathlib.Path(os.environ.get("LAUNCHER_SOURCE_DIR", "../.."))
FIXTURES = pathlib.Path(__file__).resolve().parent / "fixtures"
HOST_LOADER = "/lib64/ld-linux-x86-64.so.2"
LOADER_VARIABLES = ("LD_LIBRARY_PATH", "LD_PRELOAD", "GCONV_PATH", "LOCPATH")
# Names that belong to the host's graphics stack, whatever the bundle's own
# list says.
GRAPHICS_STACK = re.compile(r"(^|/)(libGL|libGLX|libGLdispatch|libGLES\w*|libOpenGL|libEGL|"
                            r"libgbm|libdrm|libvulkan)[._][^/]*$|_dri\.so$|(^|/)dri/")
GLIBC = re.compile(r"^(ld-linux-x86-64|libc|libm|libmvec|libpthread|libdl|librt|libresolv|"
                   r"libutil|libanl|libnss_[a-z]+)\.so")

PRIMARY = (68, 347)  # the sidebar's primary button on the canvas
STATUS_DOT = (218, 12)  # the header's status dot
# The Game tab's outline: faint while the rows have the focus (as at start),
# bright once Escape has moved it to the tab list.
TAB_OUTLINE, TAB_LIST_FOCUSED = (8, 50), (214, 168, 115)
READY = (107, 203, 139)  # its colour once the game is built


def unpack(into):
    """Unpacks the tarball into `into`; returns the one folder it holds."""
    into.mkdir(parents=True)
    subprocess.run(["tar", "-C", str(into), "-xzf", str(BUNDLE)], check=True)
    (top,) = into.iterdir()
    return top


def mapped_files(pid):
    with open(f"/proc/{pid}/maps") as maps:
        fields = (line.rstrip("\n").split(maxsplit=5) for line in maps)
        return {f[5] for f in fields if len(f) == 6 and f[5].startswith("/")}


def own_libc():
    return next(os.path.realpath(f) for f in mapped_files("self") if "/libc.so" in f)


def pids_running(path):
    """The live processes that have `path` on their command lines."""
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                if (str(path).encode() in (entry / "cmdline").read_bytes()
                        and (entry / "stat").read_text().split(") ")[-1][:1] != "Z"):
                    found.append(int(entry.name))
            except OSError:
                continue
    return found


class TempCase(unittest.TestCase):
    def setUp(self):
        self.tmp = pathlib.Path(tempfile.mkdtemp(prefix="launcher-host-"))
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)
        self.top = unpack(self.tmp / "unpacked bundle")
        self.entry = self.top / "launcher"


class BundleFilesTest(TempCase):
    def test_one_folder_with_the_entry_on_top_and_no_graphics_stack(self):
        self.assertTrue(self.top.name.startswith("launcher-"))
        self.assertTrue(self.top.name.endswith("-linux-x86_64"))
        self.assertTrue(os.access(self.entry, os.X_OK))
        self.assertEqual(self.entry.read_text().splitlines()[0], "#!/bin/sh")
        for name in ("lib/launcher", "lib/libSDL3.so.0", "lib/libc/ld-linux-x86-64.so.2",
                     "lib/libc/libc.so.6", "lib/cxx/libstdc++.so.6", "lib/cxx/libgcc_s.so.1"):
            self.assertTrue((self.top / name).is_file(), name)
        bundled = [str(p.relative_to(self.top)) for p in self.top.rglob("*")]
        self.assertEqual([p for p in bundled if GRAPHICS_STACK.search(p)], [])

    def test_program_and_libraries_are_stripped(self):
        for path in (self.top / "lib").rglob("*"):
            if path.is_file() and path.read_bytes()[:4] == b"\x7fELF":
                sections = subprocess.run(["readelf", "-SW", str(path)], capture_output=True,
                                          text=True, check=True).stdout
                with self.subTest(path=path.name):
                    self.assertNotIn(".symtab", sections)
                    self.assertNotIn(".debug_", sections)

    def test_closure_check_names_what_is_missing_or_wrongly_bundled(self):
        check = SOURCE / "scripts" / "dist" / "check-closure.sh"
        cases = [
            ("intact", lambda top: None, []),
            ("libxcb removed", lambda top: (top / "lib" / "libxcb.so.1").unlink(),
             ["dist: libxcb.so.1 (needed by lib/libX11.so.6) is neither bundled nor "
              "host-provided"]),
            ("C++ runtime removed", lambda top: (top / "lib" / "cxx" / "libstdc++.so.6").unlink(),
             ["dist: libstdc++.so.6 (needed by lib/launcher) is neither bundled nor "
              "host-provided"]),
            ("libgbm bundled", lambda top: shutil.copy(top / "lib" / "libXau.so.6",
                                                       top / "lib" / "libgbm.so.1"),
             ["dist: lib/libgbm.so.1 is bundled but must come from the host"]),
        ]
        for what, damage, expected in cases:
            with self.subTest(what):
                top = unpack(self.tmp / what)
                damage(top)
                result = subprocess.run([str(check), str(top)], capture_output=True, text=True)
                lines = result.stdout.splitlines()
                for line in expected:
                    self.assertIn(line, lines)
                self.assertEqual(result.returncode, 1 if expected else 0, result.stdout)
                if not expected:
                    self.assertEqual(lines, [])


class RuntimeChoiceTest(TempCase):
    """The runtime choice of the bundle's lib/runtime.sh, fed fixture
    versions."""

    def call(self, function, results, *args):
        """Runs a function of runtime.sh; returns its result variables'
        values, joined by spaces."""
        script = f'. "$0"; {function} "$@"; echo ' + " ".join(f'"${r}"' for r in results)
        return subprocess.run(["sh", "-c", script, str(self.top / "lib" / "runtime.sh"),
                               *map(str, args)],
                              capture_output=True, text=True, check=True).stdout.strip()

    CHOICES = [
        # host libc, bundled libc, host GLIBCXX, bundled GLIBCXX: C library, C++ runtime
        ("2.36", "2.43", "3.4.30", "3.4.36", "bundled bundled"),  # Debian 12 today
        ("2.43", "2.43", "3.4.36", "3.4.36", "host host"),  # the same: the host's
        ("2.44", "2.43", "3.4.37", "3.4.36", "host host"),  # a newer host
        ("2.100", "2.43", "3.4.100", "3.4.36", "host host"),  # numbers, not text
        ("2.9", "2.43", "3.4.9", "3.4.36", "bundled bundled"),  # 9 < 43 although "9" > "4"
        ("2.43.1", "2.43", "3.4.36.1", "3.4.36", "host host"),  # a further field is newer
        ("3.0", "2.43", "3.4.30", "3.4.36", "host bundled"),  # each runtime on its own
        ("2.36", "2.43", "3.4.40", "3.4.36", "bundled host"),
        ("2.44", "2.43", "", "3.4.36", "host bundled"),  # no libstdc++ on the host
        ("", "2.43", "3.4.36", "3.4.36", "bundled host"),  # no glibc loader on the host
        ("2.36-9", "2.43", "3.4.x", "3.4.36", "bundled bundled"),  # malformed: the bundle's
        ("2.99999999999", "2.43", "3.4..40", "3.4.36", "bundled bundled"),
        ("2.36", "", "3.4.30", "", "host host"),  # a bundle that knows nothing of itself
    ]

    def test_the_newer_runtime_wins_and_unknown_means_the_bundles(self):
        for host_libc, bundled_libc, host_cxx, bundled_cxx, expected in self.CHOICES:
            with self.subTest(libc=(host_libc, bundled_libc), cxx=(host_cxx, bundled_cxx)):
                self.assertEqual(self.call("choose_runtime", ["rt_libc_choice", "rt_cxx_choice"],
                                           host_libc, bundled_libc, host_cxx, bundled_cxx),
                                 expected)

    LOADER_TEXTS = [
        ("ld.so (Debian GLIBC 2.36-9+deb12u13) stable release version 2.36.\n"
         "Copyright (C) 2022 Free Software Foundation, Inc.\n", "2.36"),
        ("ld.so (Ubuntu GLIBC 2.27-3ubuntu1.6) stable release version 2.27, by Roland "
         "McGrath et al.\n", "2.27"),
        ("ld.so (GNU libc) stable release version 2.43.\n", "2.43"),
        ("musl libc (x86_64)\nVersion 1.2.4\n", ""),
        ("", ""),
    ]

    def test_the_loaders_version_line_gives_the_libc_version(self):
        for text, expected in self.LOADER_TEXTS:
            with self.subTest(text=text[:40]):
                loader = self.tmp / "ld.so"
                loader.write_text("#!/bin/sh\ncat <<'END'\n" + text + "END\n")
                loader.chmod(0o755)
                self.assertEqual(self.call("libc_version_of", ["rt_libc"], loader), expected)
        self.assertEqual(self.call("libc_version_of", ["rt_libc"], self.tmp / "no-loader"), "")

    def test_the_highest_glibcxx_version_of_a_library(self):
        cases = [
            (b"\x7fELF\0GLIBCXX_3.4\0GLIBCXX_3.4.9\0GLIBCXX_3.4.30\0GLIBCXX_3.4.10\0"
             b"GLIBCXX_FORCE_NEW\0GLIBCXX_TUNABLES\0CXXABI_1.3.15\0", "3.4.30"),
            (b"\x7fELF\0CXXABI_1.3\0", ""),
            (b"", ""),
        ]
        for content, expected in cases:
            with self.subTest(content=content[:30]):
                library = self.tmp / "libstdc++.so.6"
                library.write_bytes(content)
                self.assertEqual(self.call("glibcxx_version_of", ["rt_glibcxx"], library),
                                 expected)
        self.assertEqual(self.call("glibcxx_version_of", ["rt_glibcxx"], self.tmp / "none.so"), "")


class HostCase(TempCase):
    """A copy of the demo game root and a private Xvfb per test; helpers to
    start the bundle's entry and drive its window."""

    def setUp(self):
        super().setUp()
        self.root = self.tmp / "game root"
        shutil.copytree(SOURCE / "demo", self.root, symlinks=True)
        self.settings = self.root / "private" / "launcher.json"
        self.xdg = self.tmp / "xdg"
        self.xdg.mkdir(mode=0o700)
        self.xvfb = screen.Xvfb()
        self.addCleanup(self.xvfb.stop)
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("WAYLAND_DISPLAY", "SDL_VIDEO_DRIVER", "SteamDeck",
                                 "SteamTenfoot", *LOADER_VARIABLES)}
        self.env.update(DISPLAY=self.xvfb.display, XDG_RUNTIME_DIR=str(self.xdg))
        self.process = None

    def tearDown(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)

    def write_settings(self, **values):
        self.settings.write_text(json.dumps(values))

    def start(self, command=None, cwd=None, env=None):
        """Starts the entry (or `command`) and waits for its first painted
        frame and for its window, found by the window class that the
        launcher names itself."""
        # The window of an earlier start in this test must be gone, so that
        # its last frame does not pass for this start's first.
        self.wait_for(lambda: not screen.painted(self.xvfb), "a black screen")
        cwd = cwd or self.tmp
        # As a calling shell would have it: sh corrects a PWD that is not
        # the working directory.
        self.started_env = dict(env or self.env, PWD=str(cwd))
        self.process = subprocess.Popen(
            command or [str(self.entry), str(self.root)], cwd=cwd, env=self.started_env,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            screen.wait_painted(self.xvfb, self.process)
        except AssertionError:
            screen.write_png(self.xvfb, self.tmp.parent / f"{self.id()}.png")
            raise
        self.window = self.xdotool("search", "--sync", "--onlyvisible", "--class",
                                   "launcher").split()[-1]
        self.xdotool("windowfocus", "--sync", self.window)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=20,
                              capture_output=True, text=True).stdout

    def key(self, name):
        self.xdotool("key", "--clearmodifiers", name)

    def click(self, x, y):
        self.xdotool("mousemove", "--window", self.window, str(x * screen.SCALE),
                     str(y * screen.SCALE), "click", "1")

    def wait_exit(self, timeout=20):
        self.stdout, self.stderr = self.process.communicate(timeout=timeout)
        return self.process.returncode

    def wait_for(self, condition, what, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.05)
        self.fail("timed out waiting for " + what)

    def assert_quits_and_saves(self):
        self.key("Escape")
        self.wait_for(lambda: screen.near(self.xvfb.canvas(*TAB_OUTLINE), TAB_LIST_FOCUSED),
                      "the focus in the tab list")
        self.key("Escape")
        self.assertEqual(self.wait_exit(), 1, self.stderr)
        self.assertIn("displayMode", json.loads(self.settings.read_text()))


class StartTest(HostCase):
    def test_starts_from_any_path_paints_and_escape_escape_saves(self):
        def plain():
            return [str(self.entry), str(self.root)], self.tmp, self.env

        def symlink_in_quoted_folder_without_argument():
            folder = self.tmp / "it's \"here\""
            folder.mkdir()
            (folder / "run it").symlink_to(self.entry)
            return [str(folder / "run it")], self.root, self.env

        def chain_of_relative_symlinks():
            (self.tmp / "first").symlink_to(self.entry.relative_to(self.tmp))
            (self.tmp / "links").mkdir()
            (self.tmp / "links" / "second").symlink_to("../first")
            return [str(self.tmp / "links" / "second"), str(self.root)], self.root, self.env

        def found_on_path():
            (self.tmp / "bin").mkdir()
            (self.tmp / "bin" / "game-launcher").symlink_to(self.entry)
            env = dict(self.env, PATH=str(self.tmp / "bin") + os.pathsep + self.env["PATH"])
            return ["game-launcher", str(self.root)], self.tmp, env

        def sh_with_the_bare_name_in_its_folder():
            return ["sh", "launcher", str(self.root)], self.top, self.env

        def bundle_in_a_folder_with_colon_and_semicolon():
            odd = self.tmp / "odd: a; b"
            odd.mkdir()
            moved = odd / self.top.name
            self.top.rename(moved)
            self.top, self.entry = moved, moved / "launcher"
            return [str(self.entry), str(self.root)], self.tmp, self.env

        for form in (plain, symlink_in_quoted_folder_without_argument, chain_of_relative_symlinks,
                     found_on_path, sh_with_the_bare_name_in_its_folder,
                     bundle_in_a_folder_with_colon_and_semicolon):
            with self.subTest(form.__name__):
                self.settings.unlink(missing_ok=True)
                command, cwd, env = form()
                self.start(command, cwd, env)
                self.assert_quits_and_saves()

    def test_sigterm_to_the_entry_reaches_the_launcher(self):
        self.start()
        # exec: the entry's own process is now the loader running the launcher.
        self.assertEqual(os.readlink(f"/proc/{self.process.pid}/exe"),
                         str(self.top / "lib" / "libc" / "ld-linux-x86-64.so.2"))
        self.process.send_signal(signal.SIGTERM)
        self.assertEqual(self.wait_exit(), 1)
        self.assertIn("displayMode", json.loads(self.settings.read_text()))

    def test_the_launcher_runs_on_the_bundle_and_its_children_on_the_host(self):
        shutil.copy2(FIXTURES / "update.py", self.root / "tools" / "update.py")
        venv = self.root / "private" / "venv" / "bin"
        venv.mkdir(parents=True)
        (venv / "python3").symlink_to(shutil.which("python3", path="/usr/bin:/bin"))
        self.write_settings(checkUpdates=True)
        record = self.root / "update-record.json"
        self.start()
        self.wait_for(record.exists, "the start-up update check")
        child = json.loads(record.read_text())
        launcher_files = mapped_files(self.process.pid)
        self.assert_quits_and_saves()

        self.assertEqual(child["arguments"], ["check"])
        for name in LOADER_VARIABLES:
            self.assertNotIn(name, child["environment"])
        self.assertEqual(child["environment"], self.started_env,
                         "the child gets what the entry got")
        self.assertEqual({os.path.realpath(f) for f in child["mapped"] if "/libc.so" in f},
                         {own_libc()}, "the update script runs on the host's C library")
        self.assertFalse([f for f in child["mapped"] if str(self.top) in f], child["mapped"])

        # Debian 12's glibc 2.36 and GCC 12 runtime are older than the bundle's.
        lib = self.top / "lib"
        for path in (lib / "libc" / "libc.so.6", lib / "cxx" / "libstdc++.so.6",
                     lib / "libSDL3.so.0", lib / "libX11.so.6"):
            self.assertIn(str(path), launcher_files)
        glibc = [f for f in launcher_files if GLIBC.search(f.split("/")[-1])]
        self.assertTrue(glibc)
        self.assertEqual([f for f in glibc if not f.startswith(str(lib / "libc") + "/")], [],
                         "no piece of the host's C library under the bundled one")
        graphics = [f for f in launcher_files if GRAPHICS_STACK.search(f)]
        self.assertTrue(graphics, "the host's Mesa is in use")
        self.assertFalse([f for f in graphics if str(self.top) in f])

    def test_no_display_gives_the_launchers_own_line(self):
        original = b'{"fps": 120}\n'
        self.settings.write_bytes(original)
        env = {k: v for k, v in self.env.items() if k != "DISPLAY"}
        result = subprocess.run([str(self.entry), str(self.root)], env=env, capture_output=True,
                                text=True, timeout=30)
        self.assertEqual(result.returncode, 1)
        self.assertTrue([line for line in result.stderr.splitlines()
                         if line.startswith("launcher: SDL_Init failed: ")], result.stderr)
        self.assertNotIn("error while loading shared libraries", result.stderr)
        self.assertNotIn("GLIBC", result.stderr)
        self.assertEqual(self.settings.read_bytes(), original)


class NewerHostTest(HostCase):
    """The build root stands in for a host as new as the bundle (glibc 2.43,
    GCC 15): there the entry must take the host's runtime."""

    def test_the_hosts_runtime_when_it_is_not_older(self):
        env = dict(self.env, LAUNCHER_USE_ROOT="1", LAUNCHER_PASS_DISPLAY="1",
                   LAUNCHER_EXTRA_BINDS=str(self.tmp))
        self.start([str(SOURCE / "scripts" / "in-root.sh"), str(self.entry), str(self.root)],
                   env=env)
        (pid,) = pids_running(self.top / "lib" / "launcher")
        files = mapped_files(pid)
        lib = str(self.top / "lib") + "/"
        self.assertIn(lib + "libSDL3.so.0", files)
        runtime = [f for f in files if GLIBC.search(f.split("/")[-1]) or "libstdc++" in f]
        self.assertTrue(runtime)
        self.assertEqual([f for f in runtime if f.startswith(lib)], [],
                         "the root's own C library, loader and libstdc++")
        os.kill(pid, signal.SIGTERM)
        self.assertEqual(self.wait_exit(), 1)
        self.assertIn("displayMode", json.loads(self.settings.read_text()))


class WholeRoadTest(HostCase):
    """The demo's own road, build script included (about 20 seconds)."""

    def test_stored_disc_build_play_and_the_demo_start_script(self):
        disc = self.root / "disc2-demo.iso"
        self.write_settings(game_source=str(disc), checkUpdates=False)
        runner = self.root / "build" / "recomp-program" / "recomp_program_runner"
        self.start([str(self.root / "start.sh")], env=dict(self.env, LAUNCHER=str(self.entry)))
        self.click(*PRIMARY)  # "Build Game"
        self.wait_for(lambda: pids_running(self.root / "build_game.sh"), "the build to start")
        self.wait_for(runner.exists, "the runner", timeout=120)
        self.wait_for(lambda: screen.near(self.xvfb.canvas(*STATUS_DOT), READY),
                      "the built state on the screen")
        self.key("F5")
        self.assertEqual(self.wait_exit(), 0, self.stderr)
        self.assertIn("The demo game would start here (built from disc2-demo.iso).",
                      self.stdout)
        self.assertEqual(json.loads(self.settings.read_text())["game_source"], str(disc))


@unittest.skipUnless(shutil.which("weston"), "weston is not installed")
class WaylandTest(HostCase):
    def test_paints_under_headless_weston(self):
        socket = "launcher-test"
        log = self.tmp / "weston.log"
        weston = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", f"--socket={socket}", "--width=1280",
             "--height=800", "--idle-time=0", f"--log={log}"],
            env=dict(self.env, XDG_RUNTIME_DIR=str(self.xdg)),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self.wait_for((self.xdg / socket).exists, "weston's socket")
            env = {k: v for k, v in self.env.items() if k != "DISPLAY"}
            env.update(WAYLAND_DISPLAY=socket, SDL_VIDEO_DRIVER="wayland", WAYLAND_DEBUG="client")
            trace = self.tmp / "wayland-trace"
            with open(trace, "w") as err:
                self.process = subprocess.Popen([str(self.entry), str(self.root)], env=env,
                                                stdout=subprocess.DEVNULL, stderr=err)
            # A surface that got a buffer and was committed: a presented frame.
            presented = re.compile(r"wl_surface[#@](\d+)\.attach\(wl_buffer[#@]\d+.*?"
                                   r"wl_surface[#@]\1\.commit\(\)", re.S)
            self.wait_for(lambda: presented.search(trace.read_text(errors="replace")),
                          "a committed frame")
            self.process.send_signal(signal.SIGTERM)
            self.assertEqual(self.process.wait(20), 1)
            self.assertIn("displayMode", json.loads(self.settings.read_text()))
            # The app id is the launcher's own name, not the loader's.
            self.assertIn('set_app_id("launcher")', trace.read_text(errors="replace"))
        finally:
            weston.terminate()
            weston.wait(10)


class DistFailureTest(unittest.TestCase):
    def test_a_build_root_that_cannot_be_made_fails_clearly_and_writes_nothing(self):
        tmp = pathlib.Path(tempfile.mkdtemp(prefix="launcher-dist-"))
        try:
            (tmp / "a file").write_text("")
            build = tmp / "build"
            result = subprocess.run(
                [str(SOURCE / "scripts" / "dist.sh"), str(build)], capture_output=True, text=True,
                env=dict(os.environ, LAUNCHER_USE_ROOT="1",
                         LAUNCHER_ROOT_CACHE=str(tmp / "a file" / "cache")),
                timeout=60)
            self.assertNotEqual(result.returncode, 0)
            self.assertEqual(result.stderr.splitlines()[-1],
                             "dist: the build root cannot be made or started (see above); "
                             "no bundle written")
            self.assertFalse(build.exists())
        finally:
            shutil.rmtree(tmp)


if __name__ == "__main__":
    unittest.main()
