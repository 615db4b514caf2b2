// wrapText: line capacity in cells, breaking at spaces and after slashes,
// the hard cut through a long word, the ellipsis and UTF-8 at the cuts;
// fitSentence: names shortened in their middle so the sentence fits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text_cells.h"
#include "settings/catalogue.h"
#include "test_support.h"
#include "ui/text_fit.h"

namespace {

using Lines = std::vector<std::string>;

// One call of wrapText and the lines it must return, shared by the general cases and those about
// numbers. The width is in pixels, at 8 to a cell.
struct WrapCase {
    const char* name;
    std::string text;
    float width;
    Lines lines;
};

// Taken from the settings catalogue, while the lines expected below are written out, so rewording
// the description there means wrapping it anew here.
const std::string kLighting = kSettingDefs[lighting].description;
const std::string kResolution = kSettingDefs[resolution].description;
// "é" is two bytes.
const std::string kAcute = "\xC3\xA9";

// Capacity is the width divided by 8, rounded down, and at least 5: 250 gives 31, 218 gives 27,
// and 40 or 0 give 5. The ellipsis has to fit inside the last line. At 31 cells, 110 letters fill
// two lines and the third keeps 28 before its dots. At 12 cells, "abcdefgh ijk" gives up 3 cells
// for the dots, which leaves "abcdefgh " and then loses its space.
const WrapCase kWrapCases[] = {
    {"empty", "", 250, {}},
    {"spaces only", "     ", 250, {}},
    {"31 columns at width 250", repeat("a", 31), 250, {repeat("a", 31)}},
    {"27 columns at width 218", repeat("a", 28), 218, {repeat("a", 27), "a"}},
    {"width 40 gives 5", "abcdef", 40, {"abcde", "f"}},
    {"width 47 gives 5", "abcdef", 47, {"abcde", "f"}},
    {"width 0 gives 5", "abcdef", 0, {"abcde", "f"}},
    {"width 48 gives 6", "abcdefg", 48, {"abcdef", "g"}},
    {"Lighting description fits in three lines",
     kLighting,
     250,
     {"Per-pixel smooths fighter and", "stage light; Original is Xbox", "vertex lighting"}},
    {"Resolution description fits in two lines",
     kResolution,
     250,
     {"Sets the render height; width", "follows the aspect ratio"}},
    {"exactly a line", repeat("b", 31), 250, {repeat("b", 31)}},
    {"one byte over, no spaces", repeat("b", 32), 250, {repeat("b", 31), "b"}},
    {"one long word is cut hard, then ellipsis",
     repeat("c", 110),
     250,
     {repeat("c", 31), repeat("c", 31), repeat("c", 28) + "..."}},
    {"space just past a full line breaks there",
     repeat("d", 31) + " tail",
     250,
     {repeat("d", 31), "tail"}},
    {"leading spaces and break spaces are dropped",
     "   alpha  beta gamma delta",
     100,
     {"alpha  beta", "gamma delta"}},
    {"runs of spaces inside a line stay", "a   b", 250, {"a   b"}},
    {"trailing spaces before the ellipsis are removed",
     "first line x second line abcdefgh ijk more",
     100,
     {"first line x", "second line", "abcdefgh..."}},
    {"a path breaks after its slashes",
     "/home/deck/Games/disc2.iso",
     100,
     {"/home/deck/", "Games/", "disc2.iso"}},
    {"a space after a slash is the later break",
     "see private/ launcher.json",
     112,
     {"see private/", "launcher.json"}},
    {"tabs are ordinary characters", "a\tb c", 250, {"a\tb c"}},
    {"a two-byte character takes one cell", repeat(kAcute, 31), 250, {repeat(kAcute, 31)}},
    {"hard cut keeps UTF-8 sequences whole",
     repeat(kAcute, 40),
     250,
     {repeat(kAcute, 31), repeat(kAcute, 9)}},
    {"ellipsis counts cells",
     repeat(kAcute, 31) + " " + repeat(kAcute, 31) + " " + repeat(kAcute, 31) + " more",
     250,
     {repeat(kAcute, 31), repeat(kAcute, 31), repeat(kAcute, 28) + "..."}},
    {"a byte that is no character takes a cell of its own",
     "ab\xff\xfe"
     "cd",
     40,
     {"ab\xff\xfe"
      "c",
      "d"}},
};

TEST(WrapText, Cases)
{
    for (const WrapCase& c : kWrapCases) {
        SCOPED_TRACE(c.name);
        // Compares the number of lines as well as their text, so empty or blank input has to give
        // no lines at all, not one empty line.
        EXPECT_EQ(wrapText(c.text, c.width), c.lines);
    }
}

// Checks rules that hold for any text in place of exact lines, so it covers pairs of text and
// width that nobody has wrapped by hand.
TEST(WrapText, LinesNeverExceedCapacityNorStartWithSpace)
{
    // Besides the two descriptions: words of one letter, runs of three spaces that can fall at a
    // break, and one long word mixing characters of one and two bytes, where a cut counted in
    // bytes would go wrong.
    const std::string texts[] = {kLighting, kResolution, repeat("x ", 90), repeat("yy   ", 40),
                                 repeat(kAcute + "z", 50)};
    for (const std::string& text : texts) {
        for (const float width : {41.0f, 80.0f, 218.0f, 250.0f}) {
            // The capacity worked out apart from wrapText: 41 gives 5, 80 gives 10, 218 gives 27
            // and 250 gives 31.
            const size_t capacity = width > 40 ? static_cast<size_t>(width / 8) : 5;
            const Lines lines = wrapText(text, width);
            // Text beyond the last line is cut with an ellipsis and does not run on; 90 times "x "
            // is 180 cells, far more than the lines hold.
            EXPECT_LE(lines.size(), kFooterLines);
            for (const std::string& line : lines) {
                EXPECT_LE(textCells(line), capacity) << text << " @ " << width;
                // front() needs a line that is not empty, so this also relies on wrapText
                // returning no empty lines.
                EXPECT_NE(line.front(), ' ');
                // The later bytes of a UTF-8 character have the form 10xxxxxx, which this mask
                // turns into 0x80. A line starting with one, such as the 0xA9 of "é", would mean
                // that the cut had split a character.
                EXPECT_NE(static_cast<unsigned char>(line.front()) & 0xC0, 0x80);
            }
        }
    }
}

// A line never breaks between a number and the word it belongs to, in
// any language; a line too narrow for the pair breaks inside it rather
// than cutting a word.
const WrapCase kWordsWithNumbers[] = {
    {"Disc 2 stays together",
     "Choose your Disc 2 ISO first",
     128,
     {"Choose your", "Disc 2 ISO first"}},
    {"the Build Game row's description beside the keyboard's hint",
     kSettingDefs[buildGame].description,
     250,
     {"Builds the game from your", "Disc 2 ISO (~10 minutes)"}},
    {"Disco 2 in Spanish", "Elige tu Disco 2 ISO", 112, {"Elige tu", "Disco 2 ISO"}},
    {"a key stays with the word before it",
     "Choose Play (or press F5) to start",
     168,
     {"Choose Play (or", "press F5) to start"}},
    {"a size stays with its unit", "Only 7.9 GB free", 64, {"Only", "7.9 GB", "free"}},
    {"a German size with its decimal comma", "Nur 7,9 GB frei", 56, {"Nur", "7,9 GB", "frei"}},
    {"French sizes in octets; a word yields its number when the line is too short",
     "Taille 7,9 Go",
     48,
     {"Taille", "7,9 Go"}},
    {"French percent after a space, a colon before it",
     "V" + kAcute + "rification\u00a0: 41 %",
     136,
     {"V" + kAcute + "rification\u00a0:", "41 %"}},
    {"2 of 2 reads as one", "Disc 2 of 2 found", 80, {"Disc", "2 of 2", "found"}},
    {"a narrow line breaks before 2 of 2, not inside it", "Disc 2 of 2", 72, {"Disc", "2 of 2"}},
    {"a line too narrow for the pair breaks inside it", "7.9 GB", 41, {"7.9", "GB"}},
    {"a number after a full stop starts a line freely", "Built. 2 left", 48, {"Built.", "2 left"}},
    {"a long id is no number", "title 5A440002", 80, {"title", "5A440002"}},
};

// Several widths are chosen so that a plain break at the last space would part the pair. "Choose
// your Disc" is exactly the 16 cells of width 128, yet the line ends before "Disc" to keep it with
// its 2. At width 41 a line has 5 cells and "7.9 GB" needs 6, so there the pair has to part.
TEST(WrapText, ANumberStaysWithItsWord)
{
    for (const WrapCase& c : kWordsWithNumbers) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wrapText(c.text, c.width), c.lines);
    }
}

// The same shape as WrapCase, but its rows go to fitSentence, which may shorten a name before it
// breaks the lines.
struct FitCase {
    const char* name;
    std::string text;
    float width;
    Lines lines;
};

// The name of 44 cells has to fit a line of 25 together with its full stop, so its middle goes
// while the extension stays. The last row has no name to shorten, so it ends in an ellipsis as
// wrapText would end it.
const FitCase kFitCases[] = {
    {"a sentence that fits is as wrapText breaks it",
     "Disc: disc2.iso. Built.",
     100,
     {"Disc:", "disc2.iso.", "Built."}},
    {"a long name keeps its start and its extension",
     "Disc: " + repeat("n", 40) + ".iso. Not built yet",
     200,
     {"Disc:", "nnnnnnnnnnn...nnnnnn.iso.", "Not built yet"}},
    {"a path is shortened in its middle, keeping the file name",
     "Up to /home/" + repeat("deep", 20) + "/disc2.iso",
     96,
     {"Up to /", "hom...2.iso"}},
    {"sentence words are never shortened: the ellipsis ends it",
     repeat("word ", 30),
     80,
     {"word word", "word word", "word wo..."}},
};

// One line: a name is shortened in its middle before the line loses its
// start; a line without a name keeps its start and its last word.
const struct {
    const char* name;
    std::string text;
    // Counted in cells, where the tables above give pixels. The first row has exactly the 26 cells
    // its text needs; with 3 cells there is no room for dots and a letter, so the text is simply
    // cut.
    size_t cells;
    std::string shown;
} kLineCases[] = {
    {"a line that fits is whole", "Extracting game files: 90%", 26, "Extracting game files: 90%"},
    {"a name is shortened in its middle", "Reading disc image disc2-demo-europe.iso", 32,
     "Reading disc image disc2...e.iso"},
    {"a line without a name keeps its start and its count", "Extracting game files: 90%", 20,
     "Extracting... 90%"},
    {"too few cells for the gap", "Extracting", 3, "Ext"},
};

TEST(FitLine, Cases)
{
    // The table's struct has no name, so auto is the way to refer to its rows.
    for (const auto& c : kLineCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fitLine(c.text, c.cells), c.shown);
        // Holds the result to the limit on its own, so a wrong expected text in the table cannot
        // let a line that is too long pass.
        EXPECT_LE(textCells(fitLine(c.text, c.cells)), c.cells);
    }
}

TEST(FitSentence, Cases)
{
    for (const FitCase& c : kFitCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fitSentence(c.text, c.width), c.lines);
    }
}

// A name of many short words (a path to a file with spaces) is shortened
// as a whole, as little as lets it fit, keeping its start and extension.
TEST(FitNameAfter, ANameOfShortWordsIsShortenedAsAWhole)
{
    // 12 cells, six times 21 and 9 more make 147, far too long for a few lines of 24. Each word is
    // short enough for a line, so shortening a single word would not help.
    const std::string path = "~/Downloads/" + repeat("Disc 2 of 2 (Europe) ", 6) + "final.iso";
    const float width = 192; // 24 cells
    // The lead-in is passed apart from the name so that the cut falls in the name; the result is
    // the two joined, not yet broken into lines.
    const std::string shown = fitNameAfter("Up to ", path, width);
    // Broken at the same width the name was fitted to, so the flags tell whether the result really
    // fits.
    const WrappedText wrapped = breakLines(shown, width);
    EXPECT_FALSE(wrapped.leftOver) << shown;
    EXPECT_FALSE(wrapped.cutInWord) << shown;
    EXPECT_TRUE(shown.starts_with("Up to ~/Downloads/")) << shown;
    EXPECT_TRUE(shown.ends_with("final.iso")) << shown;
    EXPECT_NE(shown.find("..."), std::string::npos) << shown;
    // Without this lower bound, a name cut down to almost nothing would pass the checks above.
    EXPECT_GT(textCells(shown), 50u) << "no more is left out than needed: " << shown;
    // 16 cells fit one line of 24, so the name comes back whole, without dots.
    EXPECT_EQ(fitNameAfter("Up to ", "~/disc.iso", width), "Up to ~/disc.iso");
}

} // namespace
