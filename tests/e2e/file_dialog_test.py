"""The desktop's file dialog as the real binary asks for it: a zenity on
PATH (the fixture stands in for it and records how it is run) gets the
dialog's title in the launcher's language and the folder to open in, the
chosen disc's, else the Downloads folder that the user-dirs file names.
"""
import json
import os
import unittest

from e2e_test import FIXTURES, DiscPickerCase


class FileDialogStartTest(DiscPickerCase):
    def setUp(self):
        super().setUp()
        self.log = self.tmp / "zenity.log"
        self.env["PATH"] = str(FIXTURES / "zenity") + os.pathsep + self.env["PATH"]
        self.env["ZENITY_LOG"] = str(self.log)

    def asked(self, **settings):
        """How zenity was run after one press of Enter on the Disc 2 ISO row
        (the launcher then quits)."""
        self.write_settings(checkUpdates=False, **settings)
        self.start()
        self.keys("Return")
        self.wait_for(self.log.exists, what="the dialog")
        self.keys("BackSpace", "Escape")
        self.assertEqual(self.wait_exit(), 1)
        return self.log.read_text()

    def test_title_and_the_downloads_folder_without_a_disc(self):
        said = self.asked()
        self.assertIn("--title Choose your Disc 2 image", said)
        self.assertIn(f"--filename {self.downloads}/ ", said)

    def test_the_chosen_discs_folder_and_the_title_in_german(self):
        said = self.asked(game_source=str(self.disc), language="de")
        self.assertIn("--title Wähle dein Image von Disc 2", said)
        self.assertIn(f"--filename {self.disc.parent}/ ", said)


if __name__ == "__main__":
    unittest.main()
