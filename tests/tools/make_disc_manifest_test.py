"""make_disc_manifest on small images: the union of one release per image,
hashes as xxhsum -H2 gives them, and a clear refusal (status 1, the image
named, no file written) for an image it cannot take."""
import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest

TOOL = os.environ["MAKE_DISC_MANIFEST"]
WRITER = os.environ["MAKE_DISC_IMAGE"]


class MakeDiscManifestTest(unittest.TestCase):
    def setUp(self):
        self.dir = pathlib.Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.dir)

    def image(self, name, *options):
        path = self.dir / name
        subprocess.run([WRITER, str(path), *options], check=True)
        return path

    def run_tool(self, *images):
        out = self.dir / "manifest.txt"
        done = subprocess.run([TOOL, "--out", str(out), *map(str, images)],
                              capture_output=True, text=True)
        return done, out

    def test_writes_one_release_per_image(self):
        first = self.image("v1.iso", "--file", "a.bin:5000:7")
        second = self.image("v2.xiso", "--offset", "0x18300000", "--title", "5A440003")
        done, out = self.run_tool(first, second)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = out.read_text().splitlines()
        self.assertEqual(lines[0], "disc-manifest 1")
        self.assertEqual(lines.count("release v1.iso"), 1)
        self.assertEqual(lines.count("release v2.xiso"), 1)
        self.assertIn("files/a.bin", "\n".join(lines))
        # data.bin is 4096 bytes of 0x5A: the hash xxhsum -H2 prints for it.
        data = self.dir / "data.bin"
        data.write_bytes(b"Z" * 4096)
        if shutil.which("xxhsum"):
            expected = subprocess.run(["xxhsum", "-H2", str(data)], capture_output=True,
                                      text=True, check=True).stdout.split()[0]
            self.assertIn(f"data.bin\t4096\t{expected}", lines)

    def test_refuses_what_it_cannot_take(self):
        good = self.image("good.iso")
        cases = [
            ("not an Xbox image", [self.image("plain.iso", "--fault", "no-descriptor")],
             "plain.iso: not an Xbox disc image"),
            ("cut off", [self.image("cut.iso", "--size", str(45 * 2048 + 100))],
             "cut.iso: cut off"),
            ("missing", [self.dir / "none.iso"], "none.iso: No such file or directory"),
            ("one release twice", [good, self.image("again.iso")], "same-executable"),
            ("no executable", [self.image("bak.iso", "--fault", "no-executable")],
             "no-executable"),
        ]
        for name, images, said in cases:
            with self.subTest(name):
                done, out = self.run_tool(*images)
                self.assertEqual(done.returncode, 1)
                self.assertIn(said, done.stderr)
                self.assertFalse(out.exists())

    def test_usage(self):
        for args in ([], ["--out"], ["--out", str(self.dir / "m.txt")], ["--bogus", "x.iso"]):
            with self.subTest(args=args):
                done = subprocess.run([TOOL, *args], capture_output=True, text=True)
                self.assertEqual(done.returncode, 2)
                self.assertIn("usage: make_disc_manifest --out FILE IMAGE...", done.stderr)


if __name__ == "__main__":
    unittest.main()
