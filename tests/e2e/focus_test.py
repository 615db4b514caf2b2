"""The real binary follows the input device used last: with the pointer
resting over Start Game as the window appears, Down moves both the
highlight and the footer's description to the next row, and only a real
move of the mouse brings the hover back. Shown under a bare X server and
under weston (native Wayland, kiosk shell, Steam mode), where the resting
pointer is reported to the window as it appears.

The pointer is parked before the launcher starts. Rows are told apart by
their fill: the selected one is lit, a hovered one tinted, the others show
the plain background.

Environment (set by CTest): LAUNCHER_BINARY, LAUNCHER_SOURCE_DIR.
"""
import pathlib
import shutil
import subprocess
import tempfile
import unittest

from e2e_test import BINARY, LauncherCase, drawn_frames, footer_lines

# The Game tab's rows of a built game (logical canvas pixels): their tops.
START_GAME_TOP, DISC_TOP, BUILD_TOP = 180, 212, 244
START_GAME_SAYS = "Saves settings and launches the game (F5 or Start)"
DISC_SAYS = "No disc chosen. Built. Updates build again when the game starts"
# Where the pointer rests: over Start Game, right of its label (window pixels).
PARKED = (600, 388)
# A real move: a few pixels away, still over Start Game.
MOVED = (612, 392)
CURSOR_BOX = 24  # window pixels right of and below the pointer's tip


class FocusCase(LauncherCase):
    """A built game with a text log, and the pointer parked over Start Game
    by a client that stays connected (an X server resets, pointer and all,
    when its last client leaves)."""

    def setUp(self):
        super().setUp()
        for tool in ("xdotool", "import"):
            if shutil.which(tool) is None:
                self.skipTest(tool + " is not installed")
        self.runner().parent.mkdir(parents=True)
        self.runner().write_text("#!/bin/sh\n")
        self.runner().chmod(0o755)
        self.write_settings(checkUpdates=False)
        self.text_log = self.tmp / "texts.log"
        self.env["LAUNCHER_TEXT_LOG"] = str(self.text_log)
        self.parker = subprocess.Popen(
            ["xdotool", "mousemove", *map(str, PARKED), "sleep", "600"], env=self.env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wait_for(self.pointer_parked, what="the pointer to rest over Start Game")

    def tearDown(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)
        self.parker.kill()
        self.parker.wait(10)
        super().tearDown()

    def pointer_parked(self):
        out = self.xdotool("getmouselocation")
        return out.startswith(f"x:{PARKED[0]} y:{PARKED[1]} ")

    def footer(self):
        frames = drawn_frames(self.text_log)
        return footer_lines(frames[-1])[1] if frames else ""

    def row_fill(self, top):
        """The fill inside a row's frame, left of its label."""
        return self.pixel(154, top + 4)

    def lit_rows(self):
        """Which of Start Game, Disc 2 ISO and Build Game differ from the
        plain background in the gap below the rows."""
        plain = self.pixel(154, BUILD_TOP + 40)
        return [name for name, top in
                (("start", START_GAME_TOP), ("disc", DISC_TOP), ("build", BUILD_TOP))
                if self.row_fill(top) != plain]

    def screen_box(self, x, y):
        return subprocess.run(
            ["import", "-window", "root", "-crop", f"{CURSOR_BOX}x{CURSOR_BOX}+{x}+{y}", "rgb:-"],
            env=self.env, check=True, capture_output=True).stdout

    def cursor_drawn_at(self, point):
        """Whether a cursor shows at `point`: the box right of and below it
        differs from the same box further along the row (a compositor draws
        the cursor into its picture; an X server's own cursor never shows in
        a capture, so this is for weston)."""
        x, y = point
        return self.screen_box(x, y) != self.screen_box(x + 80, y)

    def shows(self, footer, lit):
        return self.footer() == footer and self.lit_rows() == lit

    def wait_shows(self, footer, lit, what):
        try:
            self.wait_for(lambda: self.shows(footer, lit), what=what)
        except AssertionError:
            self.fail(f"{what}: the footer says {self.footer()!r}, lit rows {self.lit_rows()}")

    def down_then_move(self):
        """The launcher shows Start Game selected; Down moves the highlight
        and the description to Disc 2 ISO and leaves nothing hovered; then a
        real move over Start Game hovers and selects it again."""
        self.wait_shows(START_GAME_SAYS, ["start"], "the first frame")
        self.keys("Down")
        self.wait_shows(DISC_SAYS, ["disc"], "Down past the resting pointer")
        self.xdotool("mousemove", *map(str, MOVED))
        self.wait_shows(START_GAME_SAYS, ["start"], "the hover after a real move")


class XvfbFocusTest(FocusCase):
    def test_down_moves_highlight_and_description_past_a_resting_pointer(self):
        self.start()
        self.down_then_move()


class WestonFocusTest(FocusCase):
    """weston nested in the X server, the launcher on it through native
    Wayland in Steam mode. weston logs the protocol it speaks, so the test
    knows when the pointer's arrival over the window has been sent: input
    sent after it reaches the launcher after it."""

    def setUp(self):
        super().setUp()
        if shutil.which("weston") is None:
            self.skipTest("weston is not installed")
        self.runtime = pathlib.Path(tempfile.mkdtemp(prefix="launcher-xdg-"))
        self.runtime.chmod(0o700)
        self.weston_log = self.tmp / "weston.log"
        socket = "launcher-focus"
        with open(self.weston_log, "w") as log:
            self.weston = subprocess.Popen(
                ["weston", "--backend=x11-backend.so", "--shell=kiosk-shell.so", "--use-pixman",
                 "--width=1280", "--height=800", f"--socket={socket}",
                 "--logger-scopes=log,proto"],
                env=dict(self.env, XDG_RUNTIME_DIR=str(self.runtime)), stdout=log,
                stderr=subprocess.STDOUT)
        self.wait_for((self.runtime / socket).exists, what="weston's socket")
        self.env.update(XDG_RUNTIME_DIR=str(self.runtime), WAYLAND_DISPLAY=socket,
                        SDL_VIDEO_DRIVER="wayland", SteamDeck="1")

    def tearDown(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)
        self.weston.terminate()
        self.weston.wait(10)
        shutil.rmtree(self.runtime, ignore_errors=True)
        super().tearDown()

    def pointer_entered(self):
        return ".enter(" in "".join(line for line in self.weston_log.read_text().splitlines()
                                    if "wl_pointer@" in line)

    def test_down_moves_highlight_and_description_past_a_resting_pointer(self):
        self.process = subprocess.Popen([BINARY, str(self.root)], cwd=self.tmp, env=self.env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.wait_for(self.pointer_entered, what="the pointer to arrive over the window")
        self.wait_shows(START_GAME_SAYS, ["start"], "the first frame")
        self.assertFalse(self.cursor_drawn_at(PARKED), "Steam mode hides the resting cursor")
        self.keys("Down")
        self.wait_shows(DISC_SAYS, ["disc"], "Down past the resting pointer")
        self.assertFalse(self.cursor_drawn_at(PARKED), "no cursor stays after Down")
        self.xdotool("mousemove", *map(str, MOVED))
        self.wait_shows(START_GAME_SAYS, ["start"], "the hover after a real move")
        self.wait_for(lambda: self.cursor_drawn_at(MOVED), what="the cursor after a real move")


if __name__ == "__main__":
    unittest.main()
