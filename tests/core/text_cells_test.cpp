// Texts in cells as the debug font draws them: one per code point, one per
// byte that starts no valid sequence, none after a NUL; cuts that never
// split a code point; names shortened in their middle keeping the
// extension; ends kept.
#include <gtest/gtest.h>

#include <string>

#include "core/text_cells.h"

namespace {

const std::string kUmlaut = "\xc3\xbc";        // ü, two bytes
const std::string kEuro = "\xe2\x82\xac";      // €, three bytes
const std::string kEmoji = "\xf0\x9f\x8e\xae"; // four bytes

// Appends whole pieces, so the count is in characters even where a piece has several bytes.
std::string repeatText(const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

TEST(TextCells, CountsWhatTheFontDraws)
{
    // An invalid sequence is not skipped or merged: "a\xe2\x82" lacks its third byte, so each of
    // its two bytes takes a cell and the total is 3. The NUL case passes its length of 5, since
    // otherwise the string itself would end at the NUL and the rule would go untested.
    const struct {
        const char* name;
        std::string text;
        size_t cells;
    } cases[] = {
        {"empty", "", 0},
        {"ASCII", "Disc 2", 6},
        {"two-byte letter", "f" + kUmlaut + "r", 3},
        {"three and four bytes", kEuro + kEmoji, 2},
        {"stray continuation bytes, one cell each", "a\x80\x80z", 4},
        {"a cut-off sequence: its lead byte is a cell of its own", "a\xe2\x82", 3},
        {"overlong form of '/'", "\xc0\xaf", 2},
        {"a NUL ends the text", std::string("ab\0cd", 5), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textCells(c.text), c.cells);
    }
}

TEST(TextCells, CutsNeverSplitACodePoint)
{
    // Joined from pieces because a hex escape takes every hex digit after it: "\xac" followed
    // directly by "b" in one literal would be read as a single escape.
    const std::string text = "a" + kUmlaut + kEuro + "b";
    EXPECT_EQ(cellPrefix(text, 0), "");
    EXPECT_EQ(cellPrefix(text, 2), "a" + kUmlaut);
    EXPECT_EQ(cellPrefix(text, 3), "a" + kUmlaut + kEuro);
    // Asking for more cells than the four there are gives the whole text.
    EXPECT_EQ(cellPrefix(text, 9), text);
    EXPECT_EQ(cellSuffix(text, 2), kEuro + "b");
    EXPECT_EQ(cellSuffix(text, 9), text);
}

TEST(TextCells, NamesKeepTheirStartAndExtension)
{
    // The three dots and the extension count towards the room. With 15 cells, "disc2-...pe.iso"
    // spends 3 on the dots and 4 on ".iso", and the 8 left are shared as 6 from the start and 2
    // from before the extension.
    const struct {
        const char* name;
        std::string text;
        size_t cells;
        std::string shown;
    } cases[] = {
        {"fits whole", "disc2.iso", 9, "disc2.iso"},
        {"cut in the middle", "disc2-demo-europe.iso", 15, "disc2-...pe.iso"},
        {"the extension survives a tight fit", "abcdefghijklmnop.xiso", 11, "ab...p.xiso"},
        {"cells, not bytes", repeatText(kUmlaut, 20) + ".iso", 10,
         repeatText(kUmlaut, 2) + "..." + kUmlaut + ".iso"},
        {"sentence punctuation is no extension", "abcdefghijklmnop.iso.", 12, "abc...p.iso."},
        {"a very small room is the start", "abcdefgh", 4, "abcd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shown = shortenName(c.text, c.cells);
        EXPECT_EQ(shown, c.shown);
        EXPECT_LE(textCells(shown), c.cells);
    }
}

TEST(TextCells, KeepEndShowsTheLastPart)
{
    EXPECT_EQ(keepEnd("Extracting: 30%", 20), "Extracting: 30%");
    // Ten cells less three for the dots leave the last seven: "es: 30%".
    EXPECT_EQ(keepEnd("Extracting files: 30%", 10), "...es: 30%");
    EXPECT_EQ(keepEnd("x" + repeatText(kEuro, 10), 5), "..." + kEuro + kEuro);
    // With less room than the dots need, the dots themselves are cut, so the result still fits.
    EXPECT_EQ(keepEnd("abcdef", 2), "..");
}

} // namespace
