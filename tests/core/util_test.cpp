// The shared helpers: the UTF-8 safe cut and the half-open hit test.
#include <gtest/gtest.h>

#include "core/util.h"

namespace {

struct PrefixCase {
    const char* text;
    size_t maxBytes;
    const char* expected;
};

const PrefixCase kPrefixes[] = {
    {"", 3, ""},
    {"abc", 3, "abc"},
    {"abcd", 3, "abc"},
    {"abc", 0, ""},
    {"a\xC3\xA9z", 2, "a"},         // cut inside a two-byte letter moves back
    {"a\xC3\xA9z", 3, "a\xC3\xA9"}, // a cut right after it keeps it
    {"\xE2\x82\xAC\xE2\x82\xAC", 4, "\xE2\x82\xAC"},
    {"\xE2\x82\xAC", 2, ""}, // down to the empty text
    {"\xF0\x9F\x8E\xAEx", 3, ""},
    {"\xF0\x9F\x8E\xAEx", 4, "\xF0\x9F\x8E\xAE"},
};

TEST(Utf8Prefix, NeverSplitsASequence)
{
    for (const PrefixCase& c : kPrefixes) {
        EXPECT_EQ(utf8Prefix(c.text, c.maxBytes), c.expected)
            << '"' << c.text << "\" at " << c.maxBytes;
    }
}

struct HitCase {
    float x, y;
    bool hit;
    const char* why;
};

TEST(PointInRect, HalfOpen)
{
    const SDL_FRect rect{10, 20, 30, 40};
    const HitCase cases[] = {
        {10, 20, true, "top-left corner is inside"},
        {39.9f, 59.9f, true, "just inside the far corner"},
        {40, 30, false, "right edge belongs to the next rectangle"},
        {20, 60, false, "bottom edge belongs to the next rectangle"},
        {9.99f, 30, false, "left of the rectangle"},
        {20, 19.99f, false, "above the rectangle"},
    };
    for (const HitCase& c : cases) {
        EXPECT_EQ(pointInRect(c.x, c.y, rect), c.hit) << c.why;
    }
    EXPECT_FALSE(pointInRect(0, 0, SDL_FRect{0, 0, 0, 0})) << "a zero rectangle is no hit area";
    EXPECT_FALSE(pointInRect(5, 5, SDL_FRect{5, 5, 0, 10}));
    EXPECT_FALSE(pointInRect(5, 5, SDL_FRect{5, 5, 10, -1}));
}

} // namespace
