"""Host-side tests of the launcher bundle (make dist). They run the tarball
on this machine (Debian 12, the build machine) and on the other systems of
scripts/test-roots.txt (Debian 11, Debian 13, a system without libdrm and
libgbm, one without any libGL or EGL), each a root that
scripts/test-root.sh builds once and runs commands in. Each test unpacks
the tarball under a path with a space and runs the bundle's entry on its
own Xvfb (or headless weston), on a game root in a temporary directory.

Environment (set by tests/host/CMakeLists.txt): LAUNCHER_BUNDLE (the
tarball), LAUNCHER_SOURCE_DIR, LAUNCHER_DEMO_DISC (the demo's disc image that
the build wrote). The host tools (Xvfb, xdotool, weston, Mesa,
mmdebstrap) are installed by scripts/host-tests.sh.
"""
import dataclasses
import json
import os
import pathlib
import re
import shutil
import shlex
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
# The demo's Disc 2 image, written by the build (no image is kept in demo/).
DEMO_DISC = pathlib.Path(os.environ.get("LAUNCHER_DEMO_DISC", "disc2-demo.iso"))
APP_ID = os.environ.get("LAUNCHER_APP_ID", "launcher")
FIXTURES = pathlib.Path(__file__).resolve().parent / "fixtures"
HOST_LOADER = "/lib64/ld-linux-x86-64.so.2"
LOADER_VARIABLES = ("LD_LIBRARY_PATH", "LD_PRELOAD", "GCONV_PATH", "LOCPATH")
ROOT_SCRIPT = SOURCE / "scripts" / "test-root.sh"
# Names that belong to the host's graphics stack, whatever the bundle's own
# list says.
GRAPHICS_STACK = re.compile(r"(^|/)(libGL|libGLX|libGLdispatch|libGLES\w*|libOpenGL|libEGL|"
                            r"libgbm|libdrm|libvulkan)[._][^/]*$|_dri\.so$|(^|/)dri/")
# The host's display, input, sound and bus client libraries, which SDL loads
# from the host at run time.
HOST_CLIENTS = re.compile(r"(^|/)(libX[A-Za-z0-9_-]*|libxcb[a-z0-9_-]*|libwayland-[a-z]+|"
                          r"libxkbcommon[a-z-]*|libdecor-\d|libpulse[a-z-]*|libasound|"
                          r"libpipewire-[0-9.]+|libjack[a-z]*|libdbus-\d)\.so[^/]*$")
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


@dataclasses.dataclass(frozen=True)
class System:
    root: str  # its root in scripts/test-roots.txt; "" for this machine
    own_x: bool  # its own Xvfb runs in it (else this machine's)
    runtime: str  # whose C library and C++ runtime the entry takes there
    gl: bool  # it has Mesa's libGL and EGL


SYSTEMS = {
    # Debian 12, the build machine: the bundle's glibc 2.36 and GCC 12
    # runtime are its own, so the entry takes the host's.
    "Bookworm": System("", True, "host", True),
    # Debian 11: glibc 2.31, GCC 10, Mesa 20.3, libdrm 2.4.104.
    "Bullseye": System("bullseye", True, "bundled", True),
    # Debian 13: glibc 2.41, GCC 14: newer than the bundle's.
    "Trixie": System("trixie", True, "host", True),
    # Debian 11 without libdrm and libgbm (Mesa's DRI drivers cannot load).
    "BullseyeNoDrm": System("bullseye-nodrm", False, "bundled", True),
    # Debian 13 without any libGL, EGL, GLES or Vulkan: SDL's software
    # renderer.
    "TrixieNoGl": System("trixie-nogl", False, "host", False),
}
_roots = {}


def root_dir(name):
    """The directory of root `name`, built on first use. Skips the test
    when the host's apt sources name no mirror to build it from; fails when
    it cannot be built."""
    if name not in _roots:
        _roots[name] = subprocess.run([str(ROOT_SCRIPT), "path", name], capture_output=True,
                                      text=True, timeout=1200)
    result = _roots[name]
    said = (result.stderr.strip().splitlines() or [""])[-1]
    if result.returncode == 3:
        raise unittest.SkipTest(said)
    if result.returncode != 0:
        raise AssertionError(f"the {name} root cannot be built: {said}")
    return result.stdout.strip().splitlines()[-1]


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


def build_library(into, name, *flags):
    """A tiny shared library `name` in `into`, linked with `flags`."""
    source = into / "empty.c"
    source.write_text("int launcher_test_symbol(void) { return 1; }\n")
    subprocess.run(["cc", "-shared", "-fPIC", "-o", str(into / name), str(source),
                    "-Wl,--no-as-needed", *flags], check=True, capture_output=True)
    return into / name


class BundleFilesTest(TempCase):
    def test_one_folder_with_the_entry_on_top_and_nothing_of_the_hosts(self):
        self.assertTrue(self.top.name.startswith("launcher-"))
        self.assertTrue(self.top.name.endswith("-linux-x86_64"))
        self.assertTrue(os.access(self.entry, os.X_OK))
        self.assertEqual(self.entry.read_text().splitlines()[0], "#!/bin/sh")
        for name in ("lib/launcher", "lib/libSDL3.so.0", "lib/libc/ld-linux-x86-64.so.2",
                     "lib/libc/libc.so.6", "lib/cxx/libstdc++.so.6", "lib/cxx/libgcc_s.so.1"):
            self.assertTrue((self.top / name).is_file(), name)
        # The desktop entry template and the icon slot it names, both under
        # the build's application id.
        entry = self.top / "desktop" / f"{APP_ID}.desktop"
        self.assertTrue((self.top / "desktop" / f"{APP_ID}.png").is_file())
        validated = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True,
                                   text=True)
        self.assertEqual((validated.returncode, validated.stdout + validated.stderr), (0, ""))
        lines = entry.read_text().splitlines()
        self.assertIn(f"Icon={APP_ID}", lines)
        self.assertIn(f"StartupWMClass={APP_ID}", lines)
        bundled = [str(p.relative_to(self.top)) for p in self.top.rglob("*")]
        self.assertEqual([p for p in bundled if GRAPHICS_STACK.search(p)], [])
        self.assertEqual([p for p in bundled if HOST_CLIENTS.search(p)], [])
        # SDL loads every optional library itself, at run time.
        needed = subprocess.run(["readelf", "-d", str(self.top / "lib" / "libSDL3.so.0")],
                                capture_output=True, text=True, check=True).stdout
        self.assertEqual(sorted(re.findall(r"\(NEEDED\).*\[(.*)\]", needed)),
                         ["libc.so.6", "libm.so.6"])

    def test_program_and_libraries_are_stripped_and_have_no_run_path(self):
        for path in (self.top / "lib").rglob("*"):
            if path.is_file() and path.read_bytes()[:4] == b"\x7fELF":
                sections = subprocess.run(["readelf", "-SdW", str(path)], capture_output=True,
                                          text=True, check=True).stdout
                with self.subTest(path=path.name):
                    self.assertNotIn(".symtab", sections)
                    self.assertNotIn(".debug_", sections)
                    self.assertNotIn("RUNPATH", sections)
                    self.assertNotIn("(RPATH)", sections)

    # Files of each family of the host's libraries: bundling any of them is
    # refused.
    HOSTS_OWN = [
        ("graphics", "libGL.so.1"), ("graphics", "libEGL.so.1"), ("graphics", "libGLESv2.so.2"),
        ("graphics", "libgbm.so.1"), ("graphics", "libdrm.so.2"),
        ("graphics", "libdrm_amdgpu.so.1"), ("graphics", "libvulkan.so.1"),
        ("X11", "libX11.so.6"), ("X11", "libXext.so.6"), ("X11", "libXau.so.6"),
        ("xcb", "libxcb.so.1"), ("xcb", "libxcb-randr.so.0"),
        ("Wayland", "libwayland-client.so.0"), ("Wayland", "libwayland-egl.so.1"),
        ("xkbcommon", "libxkbcommon.so.0"), ("libdecor", "libdecor-0.so.0"),
        ("sound", "libpulse.so.0"), ("sound", "libpulse-simple.so.0"),
        ("sound", "libasound.so.2"), ("sound", "libpipewire-0.3.so.0"),
        ("sound", "libjack.so.0"), ("D-Bus", "libdbus-1.so.3"),
    ]

    def test_closure_check_names_what_is_missing_or_the_hosts(self):
        check = SOURCE / "scripts" / "dist" / "check-closure.sh"
        scratch = self.tmp / "scratch"
        scratch.mkdir()

        def bundle_as(name):
            return lambda top: shutil.copy(top / "lib" / "runtime.sh", top / "lib" / name)

        def bundle_library(name, *flags):
            return lambda top: shutil.copy(build_library(scratch, name, *flags), top / "lib")

        cases = [
            ("intact", lambda top: None, []),
            ("C++ runtime removed", lambda top: (top / "lib" / "cxx" / "libstdc++.so.6").unlink(),
             ["dist: libstdc++.so.6 (needed by lib/launcher) is not bundled"]),
            ("a library that links the host's X11",
             bundle_library("libextra.so.1", "-l:libX11.so.6"),
             ["dist: lib/libextra.so.1 links libX11.so.6, which is the host's: it must be "
              "loaded at run time"]),
            ("a library that links the host's libdrm",
             bundle_library("libextra.so.1", "-l:libdrm.so.2"),
             ["dist: lib/libextra.so.1 links libdrm.so.2, which is the host's: it must be "
              "loaded at run time"]),
            ("a library with a run path", bundle_library("libextra.so.1", "-Wl,-rpath,/opt/lib"),
             ["dist: lib/libextra.so.1 has a run path: its libraries must come from the "
              "entry's library path"]),
        ] + [(f"{family}: {name} bundled", bundle_as(name),
              [f"dist: lib/{name} is bundled but must come from the host"])
             for family, name in self.HOSTS_OWN]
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


def readme_block(after):
    """The first sh block of the README after the line that starts with
    `after`, as lines."""
    text = (SOURCE / "README.md").read_text()
    start = text.index("```sh\n", text.index(after)) + len("```sh\n")
    return text[start:text.index("```", start)].splitlines()


def exec_words(value):
    """The words of a desktop entry's Exec value, read as a desktop reads
    it: first the escapes of every string value, then the quoting of
    Exec's arguments, then its field codes (only %% here)."""
    plain, i = "", 0
    general = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value) and value[i + 1] in general:
            plain, i = plain + general[value[i + 1]], i + 2
        else:
            plain, i = plain + value[i], i + 1
    words, word, quoted, i = [], None, False, 0
    while i < len(plain):
        c = plain[i]
        if quoted and c == "\\" and i + 1 < len(plain) and plain[i + 1] in '"`$\\':
            word, i = (word or "") + plain[i + 1], i + 2
            continue
        if c == '"':
            quoted, word = not quoted, word or ""
        elif c == " " and not quoted:
            if word is not None:
                words.append(word)
            word = None
        else:
            word = (word or "") + c
        i += 1
    if word is not None:
        words.append(word)
    return [w.replace("%%", "%") for w in words]


def png_size(path):
    header = path.read_bytes()[:24]
    return int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")


class DesktopInstallTest(TempCase):
    def test_the_readmes_install_lines_name_a_game_root_of_any_characters(self):
        lines = readme_block("**The desktop entry.**")
        root = self.tmp / 'Games & 100% "best" `of` $HOME \\ all|of it' / "zenthora"
        bundle = root / self.top.name
        bundle.parent.mkdir(parents=True)
        shutil.copytree(self.top, bundle, symlinks=True)
        ours = {"id": APP_ID, "root": str(root), "bundle": str(bundle)}
        for name in ours:
            self.assertEqual(len([l for l in lines if l.startswith(name + "=")]), 1, name)
        script = "\n".join(
            f"{l.split('=', 1)[0]}={shlex.quote(ours[l.split('=', 1)[0]])}"
            if l.split("=", 1)[0] in ours else l for l in lines)
        home = self.tmp / "home"
        home.mkdir()
        env = {k: v for k, v in os.environ.items() if k != "XDG_DATA_HOME"}
        env["HOME"] = str(home)
        ran = subprocess.run(["sh", "-eu", "-c", script], env=env, capture_output=True,
                             text=True, timeout=60)
        self.assertEqual((ran.returncode, ran.stderr), (0, ""), script)

        data = home / ".local" / "share"
        entry = data / "applications" / f"{APP_ID}.desktop"
        validated = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True,
                                   text=True)
        self.assertEqual((validated.returncode, validated.stdout + validated.stderr), (0, ""))
        (exec_line,) = [l for l in entry.read_text().splitlines() if l.startswith("Exec=")]
        self.assertEqual(exec_words(exec_line[len("Exec="):]), [str(root / "start.sh")])
        # The icon went where its size says.
        icon = data / "icons" / "hicolor" / "64x64" / "apps" / f"{APP_ID}.png"
        self.assertEqual(png_size(icon), (64, 64))


class FreshCloneDistTest(unittest.TestCase):
    """make dist in a fresh clone of this source tree, first with the
    default application id and then with a port's own: the second bundle
    carries that id's desktop entry and icon and nothing of the first."""

    def test_make_dist_takes_a_ports_id_and_leaves_the_old_one_behind(self):
        if not (SOURCE / ".git").exists():
            self.skipTest("the source tree is not a git checkout")
        tmp = pathlib.Path(tempfile.mkdtemp(prefix="launcher-clone-"))
        self.addCleanup(shutil.rmtree, tmp, ignore_errors=True)
        clone = tmp / "clone"
        subprocess.run(["git", "clone", "--quiet", str(SOURCE), str(clone)], check=True,
                       capture_output=True, timeout=300)
        # A shared machine: the clone's build takes a few cores only. An
        # outer make's flags and variables (make test) stay out of it.
        env = {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
        env["CMAKE_BUILD_PARALLEL_LEVEL"] = "4"
        listings = {}
        for app_id in ("launcher", "io.example.Port"):
            made = subprocess.run(["make", "dist", f"LAUNCHER_APP_ID={app_id}"], cwd=clone,
                                  env=env, capture_output=True, text=True, timeout=1500)
            self.assertEqual(made.returncode, 0, made.stdout[-3000:] + made.stderr[-3000:])
            tarball = pathlib.Path(made.stdout.strip().splitlines()[-1])
            if not tarball.is_absolute():
                tarball = clone / tarball
            names = subprocess.run(["tar", "-tzf", str(tarball)], capture_output=True,
                                   text=True, check=True).stdout.split()
            listings[app_id] = sorted(n.split("/", 1)[1] for n in names
                                      if "/desktop/" in n and not n.endswith("/"))
        self.assertEqual(listings, {
            "launcher": ["desktop/launcher.desktop", "desktop/launcher.png"],
            "io.example.Port": ["desktop/io.example.Port.desktop", "desktop/io.example.Port.png"],
        })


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
        ("2.31", "2.36", "3.4.28", "3.4.30", "bundled bundled"),  # Debian 11
        ("2.36", "2.36", "3.4.30", "3.4.30", "host host"),  # Debian 12, the build machine
        ("2.41", "2.36", "3.4.33", "3.4.30", "host host"),  # Debian 13
        ("2.36", "2.43", "3.4.30", "3.4.36", "bundled bundled"),  # a newer build machine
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
    """A copy of the demo game root and a private Xvfb per test on one of
    the SYSTEMS (this machine by default); helpers to start the bundle's
    entry there and drive its window."""

    SYSTEM = "Bookworm"

    def setUp(self):
        self.system = SYSTEMS[self.SYSTEM]
        # Commands run in the system's root, chrooted; "" for this machine.
        self.rootdir = root_dir(self.system.root) if self.system.root else ""
        self.prefix = [str(ROOT_SCRIPT), "run", self.system.root] if self.system.root else []
        super().setUp()
        self.root = self.tmp / "game root"
        shutil.copytree(SOURCE / "demo", self.root, symlinks=True)
        shutil.copy2(DEMO_DISC, self.root / "disc2-demo.iso")
        self.settings = self.root / "private" / "launcher.json"
        self.xdg = self.tmp / "xdg"
        self.xdg.mkdir(mode=0o700)
        self.xvfb = screen.Xvfb(self.prefix if self.system.own_x else ())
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

    def inside(self, path):
        """A path as this machine sees a file of the system, as the
        system's processes see it."""
        if self.rootdir and path.startswith(self.rootdir + "/"):
            return path[len(self.rootdir):]
        return path

    def system_file(self, path):
        """Where a path of the system's processes is on this machine."""
        return self.rootdir + path

    def mapped(self, pid):
        return {self.inside(f) for f in mapped_files(pid)}

    def write_settings(self, **values):
        self.settings.write_text(json.dumps(values))

    def start(self, command=None, cwd=None, env=None):
        """Starts the entry (or `command`) on the system and waits for its
        first painted frame and for its window, found by the window class
        that the launcher names itself."""
        # The window of an earlier start in this test must be gone, so that
        # its last frame does not pass for this start's first.
        self.wait_for(lambda: not screen.painted(self.xvfb), "a black screen")
        cwd = cwd or self.tmp
        # As a calling shell would have it: sh corrects a PWD that is not
        # the working directory.
        self.started_env = dict(env or self.env, PWD=str(cwd))
        self.process = subprocess.Popen(
            [*self.prefix, *(command or [str(self.entry), str(self.root)])], cwd=cwd,
            env=self.started_env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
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

    def assert_runs_through_the_chosen_loader(self, pid):
        """The entry's exec leaves the loader it chose running the launcher,
        under the launcher's own name."""
        exe = self.inside(os.readlink(f"/proc/{pid}/exe"))
        bundled = str(self.top / "lib" / "libc" / "ld-linux-x86-64.so.2")
        if self.system.runtime == "bundled":
            self.assertEqual(exe, bundled)
        else:
            self.assertFalse(exe.startswith(str(self.top)), exe)
            self.assertIn("ld-", exe)
        self.assertEqual(pathlib.Path(f"/proc/{pid}/comm").read_text(), "launcher\n")


class SystemChecks:
    """What each system must show (a test class per system below)."""

    def test_paints_is_named_launcher_and_escape_escape_saves(self):
        self.start()
        self.assert_runs_through_the_chosen_loader(self.process.pid)
        self.assert_quits_and_saves()

    def test_the_chosen_runtime_and_the_children_on_the_systems_own(self):
        shutil.copy2(FIXTURES / "update.py", self.root / "tools" / "update.py")
        venv = self.root / "private" / "venv" / "bin"
        venv.mkdir(parents=True)
        (venv / "python3").symlink_to("/usr/bin/python3")
        self.write_settings(checkUpdates=True)
        record = self.root / "update-record.json"
        self.start()
        self.wait_for(record.exists, "the start-up update check")
        child = json.loads(record.read_text())
        launcher_files = self.mapped(self.process.pid)
        self.assert_quits_and_saves()

        self.assertEqual(child["arguments"], ["check"])
        for name in LOADER_VARIABLES:
            self.assertNotIn(name, child["environment"])
        self.assertEqual(child["environment"], self.started_env,
                         "the child gets what the entry got")
        self.assertFalse([f for f in child["mapped"] if str(self.top) in f], child["mapped"])
        child_libc = [f for f in child["mapped"] if "/libc.so" in f or "/libc-" in f]
        self.assertTrue(child_libc, child["mapped"])
        for path in child_libc:
            self.assertTrue(os.path.exists(self.system_file(path)), path)
        if not self.rootdir:
            self.assertEqual({os.path.realpath(f) for f in child_libc}, {own_libc()})

        lib = self.top / "lib"
        self.assertIn(str(lib / "libSDL3.so.0"), launcher_files)
        runtime = [f for f in launcher_files
                   if GLIBC.search(f.split("/")[-1]) or "libstdc++" in f or "libgcc_s" in f]
        self.assertTrue([f for f in runtime if "libstdc++" in f], runtime)
        from_bundle = [f for f in runtime if f.startswith(str(lib) + "/")]
        if self.system.runtime == "bundled":
            self.assertEqual(sorted(set(runtime) - set(from_bundle)), [],
                             "no piece of the system's C library or C++ runtime under the "
                             "bundled one")
        else:
            self.assertEqual(from_bundle, [], "the system's own C library and C++ runtime")
        graphics = [f for f in launcher_files if GRAPHICS_STACK.search(f)]
        self.assertFalse([f for f in graphics if str(self.top) in f])
        self.assertFalse([f for f in launcher_files
                          if HOST_CLIENTS.search(f) and str(self.top) in f])
        if self.system.gl:
            self.assertTrue(graphics, "the system's Mesa is in use")
        else:
            self.assertEqual(graphics, [], "no GL at all: SDL's software renderer")

    def test_stored_disc_build_play_and_the_demo_start_script(self):
        """The demo's own road, build script included (about 20 seconds)."""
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


for _name in SYSTEMS:
    globals()[f"{_name}Test"] = type(f"{_name}Test", (SystemChecks, HostCase),
                                     {"SYSTEM": _name})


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
        self.assert_runs_through_the_chosen_loader(self.process.pid)
        self.process.send_signal(signal.SIGTERM)
        self.assertEqual(self.wait_exit(), 1)
        self.assertIn("displayMode", json.loads(self.settings.read_text()))

    def test_no_display_gives_the_launchers_own_line_naming_what_was_tried(self):
        original = b'{"fps": 120}\n'
        self.settings.write_bytes(original)
        env = {k: v for k, v in self.env.items() if k != "DISPLAY"}
        result = subprocess.run([str(self.entry), str(self.root)], env=env, capture_output=True,
                                text=True, timeout=30)
        self.assertEqual(result.returncode, 1)
        (line,) = result.stderr.splitlines()
        self.assertTrue(line.startswith("launcher: SDL_Init failed: "), line)
        tried = re.search(r"\(video drivers tried: (.*)\)$", line)
        self.assertTrue(tried, line)
        self.assertLessEqual({"x11", "wayland", "kmsdrm"}, set(tried.group(1).split(", ")))
        self.assertEqual(self.settings.read_bytes(), original)


def force_the_bundled_runtime(lib):
    """Makes the bundle take its own loader and libraries, as on a host
    older than the bundle."""
    runtime = lib / "runtime.sh"
    text = re.sub(r"(?m)^bundled_libc=.*$", "bundled_libc=99.0", runtime.read_text())
    runtime.write_text(re.sub(r"(?m)^bundled_glibcxx=.*$", "bundled_glibcxx=99.0", text))


class BrokenBundleTest(TempCase):
    """An entry that cannot start the program says so in one line that
    names the file, and ends with status 1."""

    def test_broken_bundles(self):
        def remove(name):
            return lambda lib: (lib / name).unlink()

        def cut(name, size):
            return lambda lib: (lib / name).write_bytes((lib / name).read_bytes()[:size])

        def bundled(damage):
            return lambda lib: (force_the_bundled_runtime(lib), damage(lib))

        loader = "libc/ld-linux-x86-64.so.2"
        # what, damage, the file the line must name (relative to lib/)
        cases = [
            ("runtime choice removed", remove("runtime.sh"), "runtime.sh"),
            ("program removed", remove("launcher"), "launcher"),
            ("program emptied", cut("launcher", 0), "launcher"),
            ("program cut short", cut("launcher", 4096), "launcher"),
            ("SDL removed", remove("libSDL3.so.0"), "libSDL3.so.0"),
            ("SDL emptied", cut("libSDL3.so.0", 0), "libSDL3.so.0"),
            ("SDL cut short", cut("libSDL3.so.0", 65536), "libSDL3.so.0"),
            ("C++ runtime cut short", bundled(cut("cxx/libstdc++.so.6", 65536)),
             "cxx/libstdc++.so.6"),
            ("bundled loader removed", bundled(remove(loader)), loader),
            ("bundled loader not executable",
             bundled(lambda lib: (lib / loader).chmod(0o644)), loader),
            ("bundled loader cut short", bundled(cut(loader, 4096)), loader),
            ("bundled C library cut short", bundled(cut("libc/libc.so.6", 65536)),
             "libc/libc.so.6"),
        ]
        env = {k: v for k, v in os.environ.items() if k not in LOADER_VARIABLES}
        for what, damage, named in cases:
            with self.subTest(what):
                top = unpack(self.tmp / what)
                damage(top / "lib")
                result = subprocess.run([str(top / "launcher"), str(self.tmp)], env=env,
                                        capture_output=True, text=True, timeout=30)
                self.assertEqual(result.returncode, 1, result.stderr)
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertTrue(lines[0].startswith("launcher: cannot start: "), lines[0])
                named_path = top / "lib" / named if "/" in named or named != "libSDL3.so.0" \
                    else named
                self.assertIn(str(named_path), lines[0])


class WaylandChecks:
    """Headless weston, on this machine or in the system's root, and the
    bundle's entry in the system's root."""

    WESTON_IN_ROOT = False

    def start_weston(self):
        socket = "launcher-test"
        log = self.tmp / "weston.log"
        prefix = self.prefix if self.WESTON_IN_ROOT else []
        weston = subprocess.Popen(
            [*prefix, "weston", "--backend=headless-backend.so", f"--socket={socket}",
             "--width=1280", "--height=800", "--idle-time=0", f"--log={log}"],
            env=dict(self.env, XDG_RUNTIME_DIR=str(self.xdg)),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def stop():
            weston.terminate()
            weston.wait(10)
        self.addCleanup(stop)
        self.wait_for((self.xdg / socket).exists, "weston's socket")
        env = {k: v for k, v in self.env.items() if k != "DISPLAY"}
        env.update(WAYLAND_DISPLAY=socket, SDL_VIDEO_DRIVER="wayland", WAYLAND_DEBUG="client")
        return env


class WaylandTest(WaylandChecks, HostCase):
    def test_paints_under_headless_weston(self):
        env = self.start_weston()
        trace = self.tmp / "wayland-trace"
        with open(trace, "w") as err:
            self.process = subprocess.Popen([*self.prefix, str(self.entry), str(self.root)],
                                            env=env, stdout=subprocess.DEVNULL, stderr=err)
        # A surface that got a buffer and was committed: a presented frame.
        presented = re.compile(r"wl_surface[#@](\d+)\.attach\(wl_buffer[#@]\d+.*?"
                               r"wl_surface[#@]\1\.commit\(\)", re.S)
        self.wait_for(lambda: presented.search(trace.read_text(errors="replace")),
                      "a committed frame")
        self.assertEqual(pathlib.Path(f"/proc/{self.process.pid}/comm").read_text(),
                         "launcher\n")
        self.process.send_signal(signal.SIGTERM)
        self.assertEqual(self.process.wait(20), 1)
        self.assertIn("displayMode", json.loads(self.settings.read_text()))
        # The app id is the launcher's own name, not the loader's.
        self.assertIn('set_app_id("launcher")', trace.read_text(errors="replace"))


class TrixieWaylandTest(WaylandTest):
    SYSTEM = "Trixie"
    WESTON_IN_ROOT = True


class TrixieNoGlWaylandTest(WaylandChecks, HostCase):
    SYSTEM = "TrixieNoGl"

    def test_without_egl_one_line_says_what_is_missing(self):
        env = self.start_weston()
        del env["WAYLAND_DEBUG"]
        original = b'{"fps": 120}\n'
        self.settings.write_bytes(original)
        result = subprocess.run([*self.prefix, str(self.entry), str(self.root)], env=env,
                                capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 1)
        (line,) = result.stderr.splitlines()
        self.assertTrue(line.startswith("launcher: cannot open a window: "), line)
        # The renderers SDL tried, and why OpenGL (EGL, on Wayland) is not there.
        tried = re.search(r"\(video driver wayland, renderers tried: (.*); OpenGL: .*\)$", line)
        self.assertTrue(tried, line)
        self.assertLessEqual({"opengl", "software"}, set(tried.group(1).split(", ")))
        self.assertEqual(self.settings.read_bytes(), original)


class DistFailureTest(unittest.TestCase):
    """make dist leaves no tarball and no scraps behind, wherever it fails."""

    def setUp(self):
        self.tmp = pathlib.Path(tempfile.mkdtemp(prefix="launcher-dist-"))
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)
        self.pack = SOURCE / "scripts" / "dist" / "pack-bundle.sh"

    def program(self, name, *flags):
        """A tiny C++ program `name` linked with `flags`."""
        source = self.tmp / "main.cpp"
        source.write_text("#include <string>\nint main(int c, char** v) "
                          "{ return std::string(v[0]).size() > 1000 ? c : 0; }\n")
        program = self.tmp / name
        subprocess.run(["c++", "-o", str(program), str(source), "-Wl,--no-as-needed", *flags],
                       check=True, capture_output=True)
        return program

    def assert_nothing_written(self, result, out, listing=None):
        self.assertNotEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertTrue(result.stderr.strip().splitlines()[-1].startswith("dist: "),
                        result.stderr)
        left = listing if listing is not None else (
            sorted(p.name for p in out.iterdir()) if out.exists() else [])
        self.assertEqual(left, [], result.stderr)

    def test_a_failed_pack_writes_nothing(self):
        lib = self.tmp / "libs"
        lib.mkdir()
        missing = build_library(lib, "libgone.so.1")
        program_needing_a_gone_library = self.program("needs-gone", str(missing),
                                                      f"-Wl,-rpath,{lib}")
        missing.unlink()
        cases = [
            ("no program", [str(self.tmp / "not built"), "1.0", "out"]),
            ("a library missing on this machine",
             [str(program_needing_a_gone_library), "1.0", "out"]),
            ("a program that links the host's X11",
             [str(self.program("links-x11", "-l:libX11.so.6")), "1.0", "out"]),
            ("an output folder that is a file", [str(self.program("plain")), "1.0", "a file/out"]),
            # An earlier build's entry beside the current one.
            ("two desktop entries", [str(self.program("plain")), "1.0", "out",
                                     str(self.tmp / "desktop")]),
        ]
        (self.tmp / "a file").write_text("")
        (self.tmp / "desktop").mkdir()
        for app_id in ("launcher", "io.example.Port"):
            (self.tmp / "desktop" / f"{app_id}.desktop").write_text("[Desktop Entry]\n")
            (self.tmp / "desktop" / f"{app_id}.png").write_bytes(b"")
        for what, args in cases:
            with self.subTest(what):
                out = self.tmp / args[2]
                result = subprocess.run([str(self.pack), *args], cwd=self.tmp,
                                        capture_output=True, text=True, timeout=120)
                self.assert_nothing_written(result, out)

    def test_a_full_disk_writes_nothing(self):
        program = self.program("plain")
        # How much room the stage and the tarball take, to fill the disk
        # once while staging and once while writing the tarball.
        whole = self.tmp / "whole"
        subprocess.run([str(self.pack), str(program), "1.0", str(whole)], check=True,
                       capture_output=True, timeout=120)
        (tarball,) = whole.iterdir()
        unpacked = self.tmp / "unpacked"
        unpacked.mkdir()
        subprocess.run(["tar", "-C", str(unpacked), "-xzf", str(tarball)], check=True)
        staged = sum(p.stat().st_size for p in unpacked.rglob("*") if p.is_file())
        for what, size in (("while staging", staged // 2),
                           ("while writing the tarball", staged + tarball.stat().st_size // 2)):
            with self.subTest(what):
                disk = self.tmp / "disk"
                disk.mkdir(exist_ok=True)
                listing = self.tmp / "listing"
                script = ('mount -t tmpfs -o size="$1" tmpfs "$2" || exit 99; '
                          '"$3" "$4" 1.0 "$2/out"; status=$?; ls -A "$2/out" >"$5"; exit $status')
                result = subprocess.run(
                    ["unshare", "--mount", "sh", "-c", script, "sh", str(size + 65536),
                     str(disk), str(self.pack), str(program), str(listing)],
                    capture_output=True, text=True, timeout=120)
                self.assertNotEqual(result.returncode, 99, result.stderr)
                self.assert_nothing_written(result, disk / "out",
                                            listing.read_text().split())

    def test_an_interrupted_pack_writes_nothing(self):
        out = self.tmp / "out"
        process = subprocess.Popen([str(self.pack), str(self.program("plain")), "1.0", str(out)],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        deadline = time.monotonic() + 60
        while not (out.exists() and list(out.glob(".stage.*"))):
            self.assertLess(time.monotonic(), deadline, "no stage")
            self.assertIsNone(process.poll(), "ended before staging")
            time.sleep(0.005)
        process.send_signal(signal.SIGTERM)
        stdout, stderr = process.communicate(timeout=60)
        self.assertNotEqual(process.returncode, 0)
        self.assertEqual([p.name for p in out.iterdir()], [])

    def test_a_build_that_fails_writes_nothing(self):
        (self.tmp / "a file").write_text("")
        build = self.tmp / "a file" / "build"
        result = subprocess.run([str(SOURCE / "scripts" / "dist.sh"), str(build)],
                                capture_output=True, text=True, timeout=120)
        self.assertNotEqual(result.returncode, 0)
        self.assertEqual(result.stderr.splitlines()[-1],
                         "dist: building the launcher failed (see above); no bundle written")


if __name__ == "__main__":
    unittest.main()
