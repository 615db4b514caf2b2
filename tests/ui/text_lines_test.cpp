// A text line the software renderer keeps as a texture paints exactly the
// pixels SDL_RenderDebugText paints: at every scale the launcher draws,
// on canvases shown at 1x, 2x and 3x, in any colour, under clips that cut
// through glyphs, at positions between pixels and half off the target,
// with every Latin-1 letter, an unknown code point and a broken byte.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/text_lines.h"

namespace {

constexpr int kCanvasW = 160;
constexpr int kCanvasH = 40;

// Every code point the debug font has a glyph for, then U+0100 (drawn as
// the unknown mark) and a lone continuation byte, in lines of 40.
std::vector<std::string> everyLetterInLines()
{
    std::vector<std::string> letters;
    for (uint32_t cp = 0x20; cp <= 0xFF; ++cp) {
        if (cp >= 0x7F && cp < 0xA0) {
            continue;
        }
        if (cp < 0x80) {
            letters.emplace_back(1, static_cast<char>(cp));
        } else {
            letters.push_back(
                {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))});
        }
    }
    letters.emplace_back("\xC4\x80");
    letters.emplace_back("\x80");
    std::vector<std::string> lines(1);
    for (const std::string& letter : letters) {
        if (lines.back().size() >= 40) {
            lines.emplace_back();
        }
        lines.back() += letter;
    }
    return lines;
}

// A target of `scale` times the canvas, its canvas shown at that whole
// scale as the launcher's window shows it.
struct Target {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
};

Target makeTarget(int scale, SDL_PixelFormat format = SDL_PIXELFORMAT_XRGB8888)
{
    Target t;
    t.surface = SDL_CreateSurface(kCanvasW * scale, kCanvasH * scale, format);
    if (t.surface != nullptr) {
        t.renderer = SDL_CreateSoftwareRenderer(t.surface);
    }
    if (t.renderer != nullptr && scale != 1) {
        SDL_SetRenderLogicalPresentation(t.renderer, kCanvasW, kCanvasH,
                                         SDL_LOGICAL_PRESENTATION_INTEGER_SCALE);
    }
    return t;
}

void freeTarget(Target& t)
{
    SDL_DestroyRenderer(t.renderer);
    SDL_DestroySurface(t.surface);
}

// Stripes of colours under the text, so a clear pixel of a glyph that
// painted anything shows.
void paintGround(SDL_Renderer* r)
{
    SDL_SetRenderClipRect(r, nullptr);
    for (int x = 0; x < kCanvasW; x += 3) {
        SDL_SetRenderDrawColor(r, static_cast<Uint8>(x * 7), static_cast<Uint8>(255 - x),
                               static_cast<Uint8>(x * 13), 255);
        const SDL_FRect stripe{static_cast<float>(x), 0, 3, kCanvasH};
        SDL_RenderFillRect(r, &stripe);
    }
}

// The picture on the target: every pixel's colour, and its alpha where
// the format has one (an XRGB pixel's fourth byte means nothing).
std::vector<Uint32> pixelsOf(const Target& t)
{
    SDL_Surface* read = SDL_RenderReadPixels(t.renderer, nullptr);
    std::vector<Uint32> pixels;
    if (read == nullptr) {
        return pixels;
    }
    for (int y = 0; y < read->h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(read->pixels) +
                                                          y * read->pitch);
        for (int x = 0; x < read->w; ++x) {
            pixels.push_back(SDL_ISPIXELFORMAT_ALPHA(read->format) ? row[x] : row[x] & 0xFFFFFF);
        }
    }
    SDL_DestroySurface(read);
    return pixels;
}

struct LineCase {
    const char* what;
    float x, y, scale;
    SDL_Color colour;
    bool clipped;
    SDL_Rect clip;
};

// What the plain call paints: the render scale set, the clip in the
// scaled units rounded outwards, as the launcher drew every text before.
void drawPlain(SDL_Renderer* r, const std::string& text, const LineCase& c)
{
    SDL_SetRenderClipRect(r, c.clipped ? &c.clip : nullptr);
    SDL_SetRenderScale(r, c.scale, c.scale);
    if (c.clipped && c.scale != 1) {
        const int left = static_cast<int>(std::floor(c.clip.x / c.scale));
        const int top = static_cast<int>(std::floor(c.clip.y / c.scale));
        const int right = static_cast<int>(std::ceil((c.clip.x + c.clip.w) / c.scale));
        const int bottom = static_cast<int>(std::ceil((c.clip.y + c.clip.h) / c.scale));
        const SDL_Rect scaled{left, top, right - left, bottom - top};
        SDL_SetRenderClipRect(r, &scaled);
    }
    SDL_SetRenderDrawColor(r, c.colour.r, c.colour.g, c.colour.b, 255);
    SDL_RenderDebugText(r, c.x / c.scale, c.y / c.scale, text.c_str());
    SDL_SetRenderScale(r, 1, 1);
    SDL_SetRenderClipRect(r, nullptr);
}

// The picture of the case drawn by drawTextLine, the line already drawn
// once before (so it comes from its texture where one can be kept).
std::vector<Uint32> drawnAsLine(const Target& t, const std::string& text, const LineCase& c)
{
    SDL_SetRenderClipRect(t.renderer, c.clipped ? &c.clip : nullptr);
    for (int round = 0; round < 2; ++round) {
        paintGround(t.renderer);
        SDL_SetRenderClipRect(t.renderer, c.clipped ? &c.clip : nullptr);
        EXPECT_TRUE(drawTextLine(t.renderer, c.x, c.y, text, c.scale, c.colour,
                                 c.clipped ? &c.clip : nullptr))
            << SDL_GetError();
    }
    SDL_SetRenderClipRect(t.renderer, nullptr);
    return pixelsOf(t);
}

// Where two pictures of one target first differ, for the failure message.
std::string firstDifference(const std::vector<Uint32>& a, const std::vector<Uint32>& b, int width)
{
    if (a.size() != b.size()) {
        return "pictures of different sizes";
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            char where[96];
            SDL_snprintf(where, sizeof where, "first at (%d, %d): %08x, not %08x",
                         static_cast<int>(i % width), static_cast<int>(i / width), a[i], b[i]);
            return where;
        }
    }
    return "none";
}

const LineCase kCases[] = {
    {"at a whole pixel", 4, 3, 1, {206, 196, 187, 255}, false, {}},
    {"at twice its size", 2, 10, 2, {229, 181, 123, 255}, false, {}},
    {"at one and a half times", 3, 6, 1.5f, {243, 236, 228, 255}, false, {}},
    {"between pixels", 4.5f, 7.5f, 1, {107, 203, 139, 255}, false, {}},
    {"a third of a pixel off", 4.3f, 7.7f, 1, {201, 77, 69, 255}, false, {}},
    {"half off the left and top", -13, -3, 1, {255, 255, 255, 255}, false, {}},
    {"twice its size, half off", -9, -5, 2, {1, 2, 3, 255}, false, {}},
    {"clipped through glyphs", 4, 5, 1, {158, 147, 137, 255}, true, {13, 6, 61, 5}},
    {"twice its size, clipped at odd pixels", 3, 9, 2, {88, 101, 242, 255}, true, {11, 10, 77, 9}},
    {"one and a half times, clipped", 5, 4, 1.5f, {240, 198, 145, 255}, true, {9, 7, 50, 8}},
    // A third of a font pixel, where glyph corners truncate a pixel apart.
    {"one and a half times at a third", 166 - 140, 13, 1.5f, {243, 236, 228, 255}, false, {}},
    {"one and a half times at a third, clipped",
     7,
     5,
     1.5f,
     {206, 196, 187, 255},
     true,
     {10, 7, 90, 9}},
    {"clipped away", 4, 5, 1, {26, 19, 13, 255}, true, {150, 0, 4, 4}},
};

TEST(TextLines, PaintTheDebugTextsOwnPixels)
{
    const std::vector<std::string> lines = everyLetterInLines();
    // The window's format, and the canvas texture's.
    for (const SDL_PixelFormat format : {SDL_PIXELFORMAT_XRGB8888, SDL_PIXELFORMAT_ARGB8888})
        for (const int scale : {1, 2, 3}) {
            Target line = makeTarget(scale, format);
            Target plain = makeTarget(scale, format);
            ASSERT_NE(line.renderer, nullptr) << SDL_GetError();
            ASSERT_NE(plain.renderer, nullptr) << SDL_GetError();
            for (const LineCase& c : kCases) {
                for (const std::string& text : lines) {
                    paintGround(plain.renderer);
                    drawPlain(plain.renderer, text, c);
                    const std::vector<Uint32> expected = pixelsOf(plain);
                    ASSERT_FALSE(expected.empty()) << SDL_GetError();
                    const std::vector<Uint32> drawn = drawnAsLine(line, text, c);
                    EXPECT_TRUE(drawn == expected)
                        << c.what << " on a canvas at " << scale << "x in "
                        << SDL_GetPixelFormatName(format) << ", "
                        << firstDifference(drawn, expected, kCanvasW * scale) << ": " << text;
                }
            }
            // Where the line lands on whole pixels it came from a texture.
            EXPECT_GT(textLineCount(line.renderer), 0u) << scale << "x";
            freeTarget(line);
            freeTarget(plain);
        }
}

TEST(TextLines, ALineDrawnOnceKeepsNoTexture)
{
    Target t = makeTarget(2);
    ASSERT_NE(t.renderer, nullptr) << SDL_GetError();
    const SDL_Color colour{206, 196, 187, 255};
    ASSERT_TRUE(drawTextLine(t.renderer, 8, 8, "Backdrop", 1, colour, nullptr));
    EXPECT_EQ(textLineCount(t.renderer), 0u);
    EXPECT_EQ(textLineBytes(t.renderer), 0u);
    ASSERT_TRUE(drawTextLine(t.renderer, 8, 20, "Backdrop", 1, colour, nullptr));
    EXPECT_EQ(textLineCount(t.renderer), 1u);
    // 8 glyphs of 8 by 8 font pixels, each 2 by 2 target pixels, 4 bytes.
    EXPECT_EQ(textLineBytes(t.renderer), 8u * 16 * 16 * 4);
    // Another colour is another line.
    const SDL_Color other{229, 181, 123, 255};
    ASSERT_TRUE(drawTextLine(t.renderer, 8, 8, "Backdrop", 1, other, nullptr));
    EXPECT_EQ(textLineCount(t.renderer), 1u);
    forgetTextLines(t.renderer);
    EXPECT_EQ(textLineCount(t.renderer), 0u);
    EXPECT_EQ(textLineBytes(t.renderer), 0u);
    freeTarget(t);
}

// Lines of 60 glyphs at 2x: 60 KiB of pixels each.
std::string numberedLine(size_t i)
{
    return ("line " + std::to_string(i) + std::string(60, 'x')).substr(0, 60);
}

TEST(TextLines, KeptLinesStayWithinTheirBudget)
{
    Target t = makeTarget(2);
    ASSERT_NE(t.renderer, nullptr) << SDL_GetError();
    const SDL_Color colour{243, 236, 228, 255};
    const size_t lineBytes = 60u * 16 * 16 * 4;
    const size_t fit = kTextLinesBudget / lineBytes;
    const auto drawTwice = [&](size_t i) {
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(drawTextLine(t.renderer, 0, 0, numberedLine(i), 1, colour, nullptr));
        }
    };
    // One line a frame: the lines used longest ago make room.
    for (size_t i = 0; i < fit + 4; ++i) {
        startTextLineFrame(t.renderer);
        drawTwice(i);
        EXPECT_LE(textLineBytes(t.renderer), kTextLinesBudget) << "after line " << i;
    }
    EXPECT_EQ(textLineCount(t.renderer), fit);
    forgetTextLines(t.renderer);
    // More lines in one frame than fit: those kept first stay, the rest
    // are drawn without being kept.
    startTextLineFrame(t.renderer);
    for (size_t i = 0; i < fit + 4; ++i) {
        drawTwice(i);
        EXPECT_LE(textLineBytes(t.renderer), kTextLinesBudget) << "after line " << i;
    }
    EXPECT_EQ(textLineCount(t.renderer), fit);
    // Painted again, the frame makes no texture: none is dropped to make
    // room for another that would be dropped in turn.
    const size_t made = textLinesMade(t.renderer);
    startTextLineFrame(t.renderer);
    for (size_t i = 0; i < fit + 4; ++i) {
        drawTwice(i);
    }
    EXPECT_EQ(textLinesMade(t.renderer), made);
    EXPECT_EQ(textLineCount(t.renderer), fit);
    freeTarget(t);
}

TEST(TextLines, GoWithTheirRenderer)
{
    // A renderer destroyed with lines kept takes their textures with it;
    // the next one starts with none, whatever address it gets.
    for (int round = 0; round < 3; ++round) {
        Target t = makeTarget(2);
        ASSERT_NE(t.renderer, nullptr) << SDL_GetError();
        EXPECT_EQ(textLineCount(t.renderer), 0u);
        const SDL_Color colour{206, 196, 187, 255};
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(drawTextLine(t.renderer, 4, 4, "Kept", 1, colour, nullptr));
        }
        EXPECT_EQ(textLineCount(t.renderer), 1u);
        freeTarget(t);
    }
}

} // namespace
