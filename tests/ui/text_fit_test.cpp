// wrapText: line capacity, breaking at spaces, the hard cut through a long
// word, the ellipsis and UTF-8 at the cuts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/catalogue.h"
#include "test_support.h"
#include "ui/text_fit.h"

namespace {

using Lines = std::vector<std::string>;

struct WrapCase {
    const char* name;
    std::string text;
    float width;
    Lines lines;
};

const std::string kLighting = kSettingDefs[lighting].description;
const std::string kResolution = kSettingDefs[resolution].description;
// "é" is two bytes.
const std::string kAcute = "\xC3\xA9";

const WrapCase kWrapCases[] = {
    {"empty", "", 250, {}},
    {"spaces only", "     ", 250, {}},
    {"31 columns at width 250", repeat("a", 31), 250, {repeat("a", 31)}},
    {"27 columns at width 218", repeat("a", 28), 218, {repeat("a", 27), "a"}},
    {"width 40 gives 5", "abcdef", 40, {"abcde", "f"}},
    {"width 47 gives 5", "abcdef", 47, {"abcde", "f"}},
    {"width 0 gives 5", "abcdef", 0, {"abcde", "f"}},
    {"width 48 gives 6", "abcdefg", 48, {"abcdef", "g"}},
    {"Lighting description: second line gets the ellipsis",
     kLighting,
     250,
     {"Per-pixel smooths fighter and", "stage lighting; Original is..."}},
    {"Resolution description fits in two lines",
     kResolution,
     250,
     {"Sets the render height; width", "follows the aspect ratio"}},
    {"exactly a line", repeat("b", 31), 250, {repeat("b", 31)}},
    {"one byte over, no spaces", repeat("b", 32), 250, {repeat("b", 31), "b"}},
    {"one long word is cut hard, then ellipsis",
     repeat("c", 78),
     250,
     {repeat("c", 31), repeat("c", 28) + "..."}},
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
     "first line x abcdefgh ijk more",
     100,
     {"first line x", "abcdefgh..."}},
    {"tabs are ordinary characters", "a\tb c", 250, {"a\tb c"}},
    {"ellipsis cut backs off a split UTF-8 sequence",
     repeat("e", 31) + " " + repeat("e", 27) + kAcute + "x more",
     250,
     {repeat("e", 31), repeat("e", 27) + "..."}},
    {"hard cut keeps UTF-8 sequences whole",
     repeat(kAcute, 20),
     250,
     {repeat(kAcute, 15), repeat(kAcute, 5)}},
};

TEST(WrapText, Cases)
{
    for (const WrapCase& c : kWrapCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wrapText(c.text, c.width), c.lines);
    }
}

TEST(WrapText, LinesNeverExceedCapacityNorStartWithSpace)
{
    const std::string texts[] = {kLighting, kResolution, repeat("x ", 90), repeat("yy   ", 40),
                                 repeat(kAcute + "z", 50)};
    for (const std::string& text : texts) {
        for (const float width : {41.0f, 80.0f, 218.0f, 250.0f}) {
            const size_t capacity = width > 40 ? static_cast<size_t>(width / 8) : 5;
            for (const std::string& line : wrapText(text, width)) {
                EXPECT_LE(line.size(), capacity) << text << " @ " << width;
                EXPECT_NE(line.front(), ' ');
                EXPECT_NE(static_cast<unsigned char>(line.front()) & 0xC0, 0x80);
            }
        }
    }
}

} // namespace
