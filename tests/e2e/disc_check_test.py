"""The disc check in the real binary under Xvfb, read from the text log:
a good image says it is verified and builds at the first press, a damaged
one names its file and builds only at the second, a restart shows the kept
answer without reading the image again, and at the next start in the
picker's tag of that image, and choosing another disc while a check runs
stops its reading. What the launcher read is counted by the
kernel (/proc/PID/io), never timed."""
import os
import pathlib
import subprocess
import unittest

from e2e_test import (MUTED, PRIMARY, DiscPickerCase, LauncherCase, cut_texts, drawn_frames,
                      make_disc_image, settings_of)

MAKE_DISC_MANIFEST = os.environ.get("LAUNCHER_MAKE_DISC_MANIFEST", "")
# A file of 8 MiB of random bytes at a known sector, so one byte of it can
# be changed.
MOVIE_SECTOR = 64
MOVIE = f"intro.bik:{8 << 20}:7:{MOVIE_SECTOR}"


def write_manifest(root, *images):
    subprocess.run([MAKE_DISC_MANIFEST, "--out", str(root / "tools" / "disc-manifest.txt"),
                    *map(str, images)], check=True, capture_output=True)


def flip_byte(path, offset):
    with open(path, "r+b") as image:
        image.seek(offset)
        byte = image.read(1)
        image.seek(offset)
        image.write(bytes([byte[0] ^ 1]))


def bytes_read(pid):
    """What the process has read through read calls so far (rchar)."""
    for line in pathlib.Path(f"/proc/{pid}/io").read_text().splitlines():
        if line.startswith("rchar:"):
            return int(line.split()[1])
    return 0


def holds_open(pid, path):
    """Whether the process has `path` open."""
    for fd in pathlib.Path(f"/proc/{pid}/fd").iterdir():
        try:
            if os.readlink(fd) == str(path):
                return True
        except OSError:
            continue
    return False


class TextLogCase:
    """Reads what the launcher draws from its text log."""

    def log_texts(self):
        self.text_log = self.tmp / "texts.log"
        self.env["LAUNCHER_TEXT_LOG"] = str(self.text_log)

    def shown(self):
        """Every text of the last frame drawn, joined as the player reads
        them (a line broken after "/" goes on without a space)."""
        frames = drawn_frames(self.text_log)
        joined = ""
        for _, _, _, text in frames[-1] if frames else []:
            joined += ("" if not joined or joined.endswith("/") else " ") + text
        return joined

    def wait_shown(self, words, timeout=20):
        self.wait_for(lambda: words in self.shown(), timeout=timeout,
                      what=f"{words!r} in {self.shown()!r}")


class DiscCheckTest(TextLogCase, LauncherCase):
    def setUp(self):
        super().setUp()
        self.log_texts()
        self.known = self.tmp / "known" / "good.iso"
        make_disc_image(self.known, "--file", MOVIE)
        write_manifest(self.root, self.known)
        self.image = self.root / "disc2.iso"
        make_disc_image(self.image, "--file", MOVIE)
        self.write_settings(game_source=str(self.image), checkUpdates=False)

    def test_a_good_image_says_verified_and_builds_at_the_first_press(self):
        self.start()
        self.wait_shown("disc2.iso is ")
        self.wait_shown(", verified")
        self.click(*PRIMARY)  # Build Game
        self.wait_for(self.build_is_running, what="the build to start at the first press")

    def test_a_damaged_image_names_the_file_and_needs_the_second_press(self):
        flip_byte(self.image, MOVIE_SECTOR * 2048 + 1000)
        self.start()
        self.wait_shown("disc2.iso is damaged: files/intro.bik")
        self.click(*PRIMARY)
        # The footer shortens the file's name in its middle where it must.
        self.wait_shown("Damaged image (files/")
        self.assertIn("): dump the disc again, or press again to build anyway", self.shown())
        self.assertFalse(self.build_is_running(), "the first press starts nothing")
        self.answer_click(*PRIMARY)
        self.wait_for(self.build_is_running, what="the build to start at the second press")

    def test_a_restart_shows_the_kept_answer_without_reading_the_image(self):
        size = self.image.stat().st_size
        self.start()
        self.wait_shown(", verified")
        self.assertGreater(bytes_read(self.process.pid), size, "the first start reads it all")
        self.quit_from_rows()
        self.assertEqual(self.wait_exit(), 1)
        self.assertIn("verified", (self.root / "private" / "disc-check.txt").read_text())

        self.text_log.unlink()
        self.start()
        self.wait_shown(", verified")
        self.assertLess(bytes_read(self.process.pid), size // 2,
                        "the kept answer needs no read of the image")
        self.quit_from_rows()
        self.assertEqual(self.wait_exit(), 1)


class AnotherDiscTest(TextLogCase, DiscPickerCase):
    """A stored disc of 16 GiB of files (sparse, so quick to write, and
    read at the speed of the page cache: seconds) is being checked when the
    picker's newest image is chosen instead."""

    def setUp(self):
        super().setUp()
        self.log_texts()
        self.big = self.root / "big.iso"
        parts = []
        for i in range(16):
            parts += ["--file", f"part{i}.bin:{(1 << 30) - 1}:0"]
        make_disc_image(self.big, *parts)
        # Older than every download, so the picker's focus rests on another.
        os.utime(self.big, (self.big.stat().st_mtime - 1000,) * 2)
        write_manifest(self.root, self.big)
        self.write_settings(game_source=str(self.big), checkUpdates=False)

    def test_choosing_another_disc_mid_check_stops_the_reading(self):
        size = self.big.stat().st_size
        self.start()
        self.wait_shown("Checking big.iso: ")
        self.assertTrue(holds_open(self.process.pid, self.big))
        self.keys("Return")  # the Disc 2 ISO row: no dialog, the picker opens
        self.wait_for(self.picker_shown, what="the disc picker")
        self.wait_for(lambda: self.any_near(self.SUBTITLE_TAIL, MUTED),
                      what="the search")
        self.keys("Return")  # the newest image
        self.wait_shown("disc2.XISO")
        chosen = self.downloads / "Spellings" / "disc2.XISO"
        # The old check lets go of its image, long before it could have
        # read it all.
        self.wait_for(lambda: not holds_open(self.process.pid, self.big), timeout=5,
                      what="the old image to be closed")
        self.assertLess(bytes_read(self.process.pid), size // 2, "the reading stopped")
        self.assertNotIn("Checking big.iso", self.shown())
        kept = self.root / "private" / "disc-check.txt"
        self.assertFalse(kept.exists() and "verified" in kept.read_text())
        self.quit_from_rows()
        self.assertEqual(self.wait_exit(), 1)
        self.assertEqual(settings_of(self.root)["game_source"], str(chosen))


class PickerKeptTagTest(TextLogCase, DiscPickerCase):
    """The stored disc, one of the picker's images, is checked at a first
    start; at the next start the picker's tag says what was kept."""

    def setUp(self):
        super().setUp()
        self.log_texts()
        self.known = self.tmp / "known" / "good.iso"  # outside every place searched
        make_disc_image(self.known)
        write_manifest(self.root, self.known)
        self.stored = self.downloads / "Disc 2 (Europe).ISO"
        self.write_settings(game_source=str(self.stored), checkUpdates=False)

    def picker_rows(self):
        """(name, tag) of each found image in the last frame, read from the
        names' and the tags' columns on each row's line."""
        frames = drawn_frames(self.text_log)
        frame = frames[-1] if frames else []
        names = {y: text for x, y, _, text in frame if x == 160 and y >= 98}
        tags = {y: text for x, y, _, text in frame if 160 < x < 464 and y >= 98}
        return [(names[y], tags.get(y)) for y in sorted(names)]

    def test_the_tag_of_a_checked_image_says_verified(self):
        self.start()
        self.wait_shown(", verified")
        self.quit_from_rows()
        self.assertEqual(self.wait_exit(), 1)

        self.text_log.unlink()
        self.start()
        self.wait_shown(", verified")  # from the kept answer
        self.keys("Return")  # the Disc 2 ISO row: no dialog, the picker opens
        self.wait_for(self.picker_shown, what="the disc picker")
        self.wait_for(lambda: ("Disc 2 (Europe).ISO", "Disc 2 verified") in self.picker_rows(),
                      what="the verified tag")
        rows = dict(self.picker_rows())
        self.assertEqual(rows["Disc Two.xiso"], "Disc 2", "not checked: the reader's tag")
        frame = drawn_frames(self.text_log)[-1]
        self.assertEqual(cut_texts(frame), [])
        self.keys("Escape")
        self.quit_from_rows()
        self.assertEqual(self.wait_exit(), 1)


if __name__ == "__main__":
    unittest.main()
