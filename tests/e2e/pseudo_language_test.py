"""The real binary in the tests' pseudo-language (every catalogue text 40%
longer, accented, in brackets) through the main flows: every text it draws,
read from the text log, went through the catalogues, or is a name or a term
every language leaves as it is. An English literal that slipped past the
catalogues shows as plain ASCII."""
import os
import re
import shutil
import unittest

from e2e_test import (FIXTURES, PRIMARY, LauncherCase, drawn_frames, make_disc_image,
                      path_without_zenity)

PSEUDO_BINARY = os.environ.get("LAUNCHER_PSEUDO_BINARY", "")

# Drawn as they are in every language: the game's title, product and
# technique names, resolutions, ratios, rates, ports, the arrows of a
# choice, the key names of a hint.
LEFT_ALONE = re.compile(
    r"^(VALDREMOSCRIX( .*)?|ZENTHORA|MSAA|SMAA|PNG|DDS|Xbox|P[1-4]|[<>]|[0-9]+|[0-9]+x|"
    r"[0-9]+p|[0-9]+:[0-9]+|[0-9]+ fps|5\.1|English|Deutsch|Fran\u00e7ais|Espa\u00f1ol|"
    r"Italiano|Portugu\u00eas \(Brasil\)|\.\.|~|[0-9:]+|[0-9.,]+ (B|KiB|MiB|GiB|KB|MB|GB|TB))$")


def pseudo(text):
    """A pseudo-translated text, or a line of one: English is plain ASCII."""
    return "[" in text or "]" in text or any(ord(c) >= 0x80 for c in text)


class PseudoLanguageTest(LauncherCase):
    def setUp(self):
        super().setUp()
        self.text_log = self.tmp / "texts.log"
        self.env["LAUNCHER_TEXT_LOG"] = str(self.text_log)
        # Names the flows show: the game folder's pieces, the images, the
        # build log's own lines.
        self.names = {"Disc 2.iso", "game root"}

    def start_pseudo(self):
        self.start(command=[PSEUDO_BINARY, str(self.root)])
        self.wait_for(lambda: drawn_frames(self.text_log), what="a first frame")

    def frames(self):
        return drawn_frames(self.text_log)

    def wait_text(self, condition, what):
        self.wait_for(lambda: any(condition(text) for frame in self.frames()[-3:]
                                  for _, _, _, text in frame), what=what)

    def is_name(self, text):
        log = self.root / "private" / "build.log"
        if log.exists() and text.strip() and text.strip() in log.read_text(errors="replace"):
            return True
        # A name shortened in its middle, a path.
        shortened = "..." in text and not text.endswith("...")
        return any(name in text or text in name for name in self.names) or "/" in text or shortened

    def assert_every_text_translated(self):
        english = set()
        for frame in self.frames():
            for _, _, _, text in frame:
                if not (pseudo(text) or LEFT_ALONE.match(text) or self.is_name(text)):
                    english.add(text)
        self.assertEqual(english, set(), "drawn past the catalogues")

    def quit(self):
        self.process.kill()
        self.wait_exit()

    def test_first_screen_and_every_tab(self):
        self.write_settings(checkUpdates=False)
        self.start_pseudo()
        for _ in range(5):  # through every tab and back to the first
            count = len(self.frames())
            self.keys("e")
            self.wait_for(lambda count=count: len(self.frames()) > count, what="the next tab")
        self.keys("Down", "Down")  # the rows of the first tab
        self.quit()
        self.assert_every_text_translated()

    def test_the_picker(self):
        self.env["SteamDeck"] = "1"  # Choose ISO opens the launcher's own picker
        self.env["HOME"] = str(self.tmp / "home")
        (self.tmp / "home" / "Downloads").mkdir(parents=True)
        make_disc_image(self.tmp / "home" / "Downloads" / "Disc 1.iso", "--disc", "1/2")
        self.names |= {"Disc 1.iso", "Downloads", "Game", "Home"}
        self.env["PATH"] = path_without_zenity(self.tmp / "bin") + os.pathsep + "/usr/sbin"
        self.write_settings(checkUpdates=False)
        self.start_pseudo()
        self.keys("Return")  # the "Disc 2 ISO" row
        self.wait_text(lambda text: "Disc 1.iso" in text, "the found images")
        self.keys("Tab", "Tab")  # browse a place
        self.keys("Down")
        self.quit()
        self.assert_every_text_translated()

    def test_a_failed_build_and_its_log(self):
        shutil.copy2(FIXTURES / "talkative_build.sh", self.root / "build_game.sh")
        self.write_settings(checkUpdates=False, game_source=str(self.disc))
        self.start_pseudo()
        self.keys("Down", "Return")  # "Build Game"
        self.wait_for(lambda: (self.root / "private" / "build.log").exists() and
                      not self.build_is_running(), what="the build to fail")
        self.keys("l")
        self.wait_text(lambda text: text.startswith("[") and "B" in text, "the log viewer")
        self.keys("Up", "Escape")
        self.quit()
        self.assert_every_text_translated()

    def test_the_free_space_refusal(self):
        huge = self.root / "Huge Disc 2.iso"
        make_disc_image(huge, "--size", str(15 * 10**12))
        self.names.add("Huge Disc 2.iso")
        self.write_settings(checkUpdates=False, game_source=str(huge))
        self.start_pseudo()
        self.click(*PRIMARY)  # "Build Game"
        self.wait_text(lambda text: "TB" in text, "the refusal")
        self.quit()
        self.assert_every_text_translated()

    def test_a_missing_build_script(self):
        (self.root / "build_game.sh").unlink()
        self.names.add("build_game.sh")
        self.write_settings(checkUpdates=False, game_source=str(self.disc))
        self.start_pseudo()
        self.click(*PRIMARY)  # "Build Game"
        self.wait_text(lambda text: "build_game.sh" in text, "the missing script")
        self.quit()
        self.assert_every_text_translated()

    def test_a_disc_warning(self):
        disc = self.root / "Disc 1.iso"
        make_disc_image(disc, "--disc", "1/2")
        self.names.add("Disc 1.iso")
        self.write_settings(checkUpdates=False, game_source=str(disc))
        self.start_pseudo()
        self.click(*PRIMARY)  # "Build Game": the first press warns
        self.wait_text(lambda text: "1" in text and "2" in text and pseudo(text), "the warning")
        self.quit()
        self.assert_every_text_translated()


if __name__ == "__main__":
    unittest.main()
