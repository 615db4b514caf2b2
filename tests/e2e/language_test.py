"""The player's language in the real binary under Xvfb, read from the text
log: the environment decides from the first frame, a stored choice beats
it, and the Language row switches every text at once and is kept for the
next start."""
import unittest

from e2e_test import LauncherCase, drawn_frames, settings_of

# The sidebar's first tab name, where the text log places it.
FIRST_TAB = (18, 47)
# The English tab names German says otherwise ("Audio" and "Updates" it keeps).
ENGLISH_TAB_NAMES = {"Game", "Video", "Gameplay"}


class LanguageTest(LauncherCase):
    def setUp(self):
        super().setUp()
        self.text_log = self.tmp / "texts.log"
        self.env["LAUNCHER_TEXT_LOG"] = str(self.text_log)

    def frames(self):
        return drawn_frames(self.text_log)

    def first_tab(self, frame):
        return next((text for x, y, _, text in frame if (x, y) == FIRST_TAB), None)

    def stop(self):
        self.process.kill()
        self.wait_exit()
        self.text_log.unlink(missing_ok=True)

    def first_frame_tab(self):
        # The log is read while the launcher writes it: a frame's texts may
        # follow its "frame" line a moment later.
        self.wait_for(lambda: self.frames() and self.first_tab(self.frames()[0]),
                      what="a first frame with the tabs")
        return self.first_tab(self.frames()[0])

    def test_the_environment_decides_from_the_first_frame(self):
        cases = [
            ({"LANG": "de_DE.UTF-8"}, "Spiel"),
            ({"LANGUAGE": "fr:de", "LANG": "de_DE.UTF-8"}, "Jeu"),
            ({"LC_ALL": "C", "LC_MESSAGES": "pt_BR.UTF-8"}, "Jogo"),
            ({"LANG": "x" * 10240}, "Game"),
            ({"LANG": "de\x1b[31m\x01_DE"}, "Game"),
        ]
        self.write_settings(checkUpdates=False)
        for variables, tab in cases:
            with self.subTest(variables=str(variables)[:60]):
                self.env.update(variables)
                self.start()
                self.assertEqual(self.first_frame_tab(), tab)
                self.stop()
                # A hostile value is not worth a line on standard error.
                self.assertNotIn("locale", self.stderr, self.stderr)
                self.assertNotIn("language", self.stderr, self.stderr)
                for name in variables:
                    self.env[name] = ""

    def test_a_stored_choice_beats_the_environment(self):
        self.write_settings(checkUpdates=False, language="es")
        self.env["LANG"] = "de_DE.UTF-8"
        self.start()
        self.assertEqual(self.first_frame_tab(), "Juego")

    def test_the_row_switches_every_text_at_once_and_survives_a_restart(self):
        self.write_settings(checkUpdates=False)
        self.start()
        self.xdotool("mousemove", "--window", self.window, "2", "2")
        self.assertEqual(self.first_frame_tab(), "Game")
        # From Disc 2 ISO, the row selected at start, down to Language:
        # Auto, English, then Deutsch.
        self.keys("Down", "Down", "Right", "Right")
        self.wait_for(lambda: self.first_tab(self.frames()[-1]) == "Spiel",
                      what="German in the sidebar")
        frame = self.frames()[-1]
        texts = {text for _, _, _, text in frame}
        self.assertEqual(texts & ENGLISH_TAB_NAMES, set(), "every tab at once")
        self.assertIn("Spielablauf", texts)
        self.assertIn("Sprache", texts)
        self.assertIn("Deutsch", texts)
        self.keys("BackSpace", "Escape")
        self.assertEqual(self.wait_exit(), 1)
        self.assertEqual(settings_of(self.root)["language"], "de")

        self.text_log.unlink(missing_ok=True)
        self.start()
        self.assertEqual(self.first_frame_tab(), "Spiel")


if __name__ == "__main__":
    unittest.main()
