"""The catalogue step of the build: po_tables, fed small catalogues against a
small template, refuses each fault with the file, line, key and what is
wrong, writes nothing then, and makes a table the compiler takes from good
ones. The shipped catalogues pass it.

Usage: po_tables_test.py PO_TABLES SOURCE_DIR
"""
import pathlib
import subprocess
import sys
import tempfile
import unittest

PO_TABLES = sys.argv.pop(1) if len(sys.argv) > 1 else "po_tables"
SOURCE = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else "../..")

TEMPLATE = '''msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\\n"

msgid "Resolution"
msgstr ""

msgctxt "hint"
msgid "Play"
msgstr ""

msgid "v{version} available"
msgstr ""

msgid "{n} line"
msgid_plural "{n} lines"
msgstr[0] ""
msgstr[1] ""
'''

GOOD = '''msgid ""
msgstr ""
"Language: de\\n"

msgid "Resolution"
msgstr "Aufl\u00f6sung"

msgctxt "hint"
msgid "Play"
msgstr "Spie"
"len"

msgid "v{version} available"
msgstr "v{version} verf\u00fcgbar"

msgid "{n} line"
msgid_plural "{n} lines"
msgstr[0] "{n} Zeile"
msgstr[1] "{n} Zeilen"
'''


def without(text, old, new=""):
    assert old in text, old
    return text.replace(old, new, 1)


# (why, catalogue text, the line the message names, words it must hold)
BAD = [
    ("missing key", without(GOOD, 'msgid "Resolution"\nmsgstr "Aufl\u00f6sung"\n'),
     0, ['key "Resolution"', "missing"]),
    ("missing context: another key", without(GOOD, 'msgctxt "hint"\n'),
     8, ['key "Play"', "not in the template"]),
    ("empty msgstr", without(GOOD, '"Aufl\u00f6sung"', '""'),
     5, ['key "Resolution"', "empty"]),
    ("empty plural form", without(GOOD, '"{n} Zeilen"', '""'),
     16, ['key "{n} line"', "empty"]),
    ("placeholder renamed", without(GOOD, "v{version} verf", "v{versio} verf"),
     13, ['key "v{version} available"', "{versio}", "{version}"]),
    ("placeholder dropped", without(GOOD, "v{version} verf", "v verf"),
     13, ['key "v{version} available"', "placeholders"]),
    ("typographic quote", without(GOOD, "Aufl\u00f6sung", "\u201eAufl\u00f6sung\u201c"),
     5, ['key "Resolution"', "U+201E"]),
    ("ellipsis", without(GOOD, "Aufl\u00f6sung", "Aufl\u00f6sung\u2026"),
     5, ['key "Resolution"', "U+2026"]),
    ("en dash", without(GOOD, "v{version} verf", "v{version} \u2013 verf"),
     13, ["U+2013"]),
    ("euro sign", without(GOOD, "Aufl\u00f6sung", "10 \u20ac"), 5, ["U+20AC"]),
    ("oe ligature", without(GOOD, "Aufl\u00f6sung", "\u0153uvre"), 5, ["U+0153"]),
    ("control byte", without(GOOD, "Aufl\u00f6sung", "Auf\\tl"), 5, ["U+0009"]),
    ("not UTF-8", without(GOOD, "Aufl\u00f6sung", "Aufl\udcf6sung"), 5, ["not UTF-8"]),
    ("unterminated string", without(GOOD, '"Aufl\u00f6sung"', '"Aufl\u00f6sung'),
     6, ["malformed"]),
    ("unknown keyword", without(GOOD, 'msgstr "Aufl', 'msgstring "Aufl'),
     6, ["malformed"]),
    ("text outside an entry", '"stray"\n' + GOOD, 1, ["malformed"]),
    ("bad escape", without(GOOD, "Aufl\u00f6sung", "Aufl\\qsung"), 6, ["malformed"]),
    ("no msgstr at the end", GOOD + '\nmsgid "Resolution"\n', 21, ["no msgstr"]),
    ("translated twice", GOOD + '\nmsgid "Resolution"\nmsgstr "Nochmal"\n',
     21, ['key "Resolution"', "twice"]),
    ("plural forms lost", without(GOOD, 'msgid_plural "{n} lines"\nmsgstr[0] "{n} Zeile"\n'
                                  'msgstr[1] "{n} Zeilen"', 'msgstr "{n} Zeile"'),
     16, ['key "{n} line"', "msgstr[1]"]),
]


class PoTables(unittest.TestCase):
    def run_tool(self, catalogue_bytes, template=TEMPLATE):
        tmp = pathlib.Path(self.enterContext(tempfile.TemporaryDirectory()))
        (tmp / "launcher.pot").write_text(template, encoding="utf-8")
        po = tmp / "de.po"
        po.write_bytes(catalogue_bytes)
        out = tmp / "tables.cpp"
        result = subprocess.run(
            [PO_TABLES, str(out), str(tmp / "launcher.pot"), "de=" + str(po)],
            capture_output=True, text=True, errors="replace")
        return result, out, po

    def test_good_catalogue_makes_a_table_the_compiler_takes(self):
        result, out, _ = self.run_tool(GOOD.encode("utf-8"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        table = out.read_text(encoding="ascii")
        # Sorted by context, then English: "" before "hint".
        self.assertLess(table.index('"Resolution"'), table.index('"Play"'))
        self.assertIn('"Spielen"', table)
        compiled = subprocess.run(
            ["c++", "-std=c++20", "-fsyntax-only", "-Wall", "-Wextra", "-Werror",
             "-I", str(SOURCE / "src"), str(out)], capture_output=True, text=True)
        self.assertEqual(compiled.returncode, 0, compiled.stderr)

    def test_each_fault_is_named_with_file_line_and_key(self):
        for why, text, line, words in BAD:
            with self.subTest(why):
                data = text.encode("utf-8", errors="surrogateescape")
                result, out, po = self.run_tool(data)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(f"{po}:{line}: ", result.stderr)
                for word in words:
                    self.assertIn(word, result.stderr)
                self.assertFalse(out.exists(), "a refused catalogue writes no table")

    def test_template_faults_are_named_too(self):
        result, _, _ = self.run_tool(GOOD.encode("utf-8"),
                                     template=TEMPLATE + '\nmsgid "Caf\u00e9 \u2026"\nmsgstr ""\n')
        self.assertEqual(result.returncode, 1)
        self.assertIn("launcher.pot:20: ", result.stderr)
        self.assertIn("U+2026", result.stderr)

    def test_shipped_catalogues_pass(self):
        lang = SOURCE / "lang"
        catalogues = sorted(lang.glob("*.po"))
        self.assertTrue(catalogues)
        with tempfile.TemporaryDirectory() as tmp:
            result = subprocess.run(
                [PO_TABLES, str(pathlib.Path(tmp) / "t.cpp"), str(lang / "launcher.pot")]
                + [f"{p.stem}={p}" for p in catalogues], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)


if __name__ == "__main__":
    unittest.main()
