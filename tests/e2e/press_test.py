"""One click is one press, under a window manager: the real binary on an
X server with openbox, which hands the launcher some clicks twice, a
millisecond apart. A click on a two-press guard (Build Game on a doubtful
disc, Reset Defaults) only arms it; a second click a second later answers
it; a double click counts as one press. After an update is installed,
the game is not started until the launcher is opened again.

What the launcher shows is read from the text log it writes of every
frame; the only waits of a fixed length are the gaps between clicks that
the tests are about.

Environment (set by CTest): LAUNCHER_BINARY, LAUNCHER_SOURCE_DIR.
"""
import time
import unittest

from e2e_test import WindowManagerCase, drawn_frames, footer_lines, settings_of, tab_point

PRIMARY = (68, 347)  # the sidebar's button: PLAY once the game is built
INSTALLED = "Updated to 2.0.0; reopen to rebuild before starting"


class PressCase(WindowManagerCase):
    """A launcher under openbox that logs the texts of its frames."""

    def setUp(self):
        super().setUp()
        self.text_log = self.tmp / "texts.log"
        self.env["LAUNCHER_TEXT_LOG"] = str(self.text_log)

    def last_frame(self):
        frames = drawn_frames(self.text_log)
        return frames[-1] if frames else []

    def shown(self, text):
        """Where the last frame drew `text` (canvas pixels), or None."""
        for x, y, _, drawn in self.last_frame():
            if drawn == text:
                return x, y
        return None

    def footer(self):
        return footer_lines(self.last_frame())[1]

    def wait_shown(self, text):
        self.wait_for(lambda: self.shown(text) is not None, what=f'"{text}" to show')
        return self.shown(text)

    def wait_footer(self, text):
        self.wait_for(lambda: self.footer() == text,
                      what=f'the footer to say "{text}" (it says "{self.footer()}")')

    def click_label(self, text):
        """One xdotool click on the button whose label is `text`."""
        x, y = self.wait_shown(text)
        self.click(x + 8, y + 4)

    def double_click_label(self, text, delay_ms):
        x, y = self.wait_shown(text)
        wx, wy = self.canvas(x + 8, y + 4)
        self.xdotool("mousemove", "--window", self.window, str(wx), str(wy), "click",
                     "--repeat", "2", "--delay", str(delay_ms), "1")


class DoubtfulDiscTest(PressCase):
    """A text file stored as the disc: the first Build press warns and
    turns the button into "Build Anyway?"; the second builds."""

    def setUp(self):
        super().setUp()
        self.notes = self.tmp / "notes.iso"
        self.notes.write_text("shopping list\n")
        (self.root / "build-seconds").write_text("1")
        self.write_settings(game_source=str(self.notes), checkUpdates=False)

    def start_on_build(self):
        self.start()
        self.wait_for(lambda: "not an Xbox disc" in " ".join(t for *_, t in self.last_frame()),
                      what="the disc to be read")

    def assert_asks_and_builds_nothing(self):
        self.wait_shown("Build Anyway?")
        self.assertFalse(self.build_is_running(), "the first press starts nothing")
        self.assertFalse((self.root / "private" / "build.log").exists(), "nothing was started")

    def test_one_click_asks_and_a_second_click_a_second_later_builds(self):
        self.start_on_build()
        self.click_label("Build")
        self.assert_asks_and_builds_nothing()
        time.sleep(1)  # the player reads the warning, then clicks again
        self.assert_asks_and_builds_nothing()
        self.click_label("Build Anyway?")
        self.wait_for(self.build_is_running, what="the build to start")
        self.wait_for(self.runner().exists, what="the runner")

    def test_a_double_click_counts_once(self):
        self.start_on_build()
        self.double_click_label("Build", 40)
        self.assert_asks_and_builds_nothing()
        time.sleep(1)
        self.assert_asks_and_builds_nothing()
        # It was one press: the confirmation it armed is still there to answer.
        self.click_label("Build Anyway?")
        self.wait_for(self.build_is_running, what="the build to start")


    def test_one_click_on_cancel_cancels_and_asks_nothing(self):
        (self.root / "build-seconds").write_text("60")
        self.start_on_build()
        self.click_label("Build")
        self.wait_shown("Build Anyway?")
        self.after_answer_gap()
        self.click_label("Build Anyway?")
        self.wait_for(self.build_is_running, what="the build to start")
        self.click_label("Cancel")
        self.wait_footer("Build cancelled")
        self.wait_for(lambda: not self.build_is_running(), what="the build to stop")
        self.assertIsNotNone(self.shown("Build"), "the button reads Build again")
        self.assertIsNone(self.shown("Build Anyway?"), "the click asked nothing more")


class ResetDefaultsClickTest(PressCase):
    def test_one_click_arms_it_and_resets_nothing(self):
        self.write_settings(fps=240, checkUpdates=False)
        self.start()
        self.click(*tab_point(1))  # Video
        self.click_label("Reset Defaults")
        self.wait_shown("Confirm Reset?")
        self.wait_footer("Click Confirm Reset? again to restore defaults on Video")
        self.quit_from_rows()
        self.assertEqual(self.wait_exit(), 1)
        self.assertEqual(settings_of(self.root)["fps"], 240, "nothing was reset")


class AfterInstallTest(PressCase):
    """A built game and a release install with a newer version: once the
    install is done, Start Game, F5 and PLAY are refused with its words,
    and the launcher ends as a quit, never as a game start."""

    def setUp(self):
        super().setUp()
        (self.root / "VERSION").write_text("1.0.0\n")
        (self.root / "install-seconds").write_text("0")
        self.runner().parent.mkdir(parents=True)
        self.runner().write_text("#!/bin/sh\n")
        self.runner().chmod(0o755)

    def refused(self, start):
        """Moves the status off the install's words with a key, starts the
        game by `start`, and waits for the words to come back."""
        self.keys("Down")
        self.wait_for(lambda: self.footer() != INSTALLED, what="the footer to change")
        start()
        self.wait_footer(INSTALLED)
        self.assertIsNone(self.process.poll(), "the launcher is still open")

    def test_start_game_f5_and_play_are_refused_with_the_install_words(self):
        self.start()
        self.click(*tab_point(4))  # Updates: the start-up check found 2.0.0
        self.wait_shown("Install")
        self.click_label("Install")
        self.wait_footer(INSTALLED)

        self.click(*tab_point(0))  # Game: its rows say other things than the install
        self.refused(lambda: self.keys("F5"))
        self.refused(lambda: self.click(*PRIMARY))
        self.refused(lambda: self.click_label("Launch"))  # the Start Game row's button
        self.quit_from_rows()
        self.assertEqual(self.wait_exit(), 1)


if __name__ == "__main__":
    unittest.main()
