// The debug font draws every Latin-1 letter the catalogues may use with a
// glyph of its own, not the mark it draws for a character it lacks.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The UTF-8 of code point `cp` (below U+0800).
std::string utf8(uint32_t cp)
{
    if (cp < 0x80) {
        return std::string(1, static_cast<char>(cp));
    }
    return {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
}

// The 8 by 8 pixels the debug text draws for `text`, one byte each.
std::vector<uint8_t> glyphPixels(SDL_Renderer* renderer, SDL_Surface* surface,
                                 const std::string& text)
{
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
    SDL_RenderDebugText(renderer, 0, 0, text.c_str());
    SDL_RenderPresent(renderer);
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            Uint8 r = 0, g = 0, b = 0;
            SDL_ReadSurfacePixel(surface, x, y, &r, &g, &b, nullptr);
            pixels.push_back(r);
        }
    }
    return pixels;
}

TEST(Latin1Glyphs, EveryLetterHasItsOwnGlyph)
{
    SDL_Surface* surface = SDL_CreateSurface(8, 8, SDL_PIXELFORMAT_RGBA8888);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    const std::vector<uint8_t> unknown = glyphPixels(renderer, surface, utf8(0x100));
    const std::vector<uint8_t> blank(64, 0);
    ASSERT_NE(unknown, blank) << "the unknown-character mark is drawn";
    for (uint32_t cp = 0xA1; cp <= 0xFF; ++cp) {
        if (cp == 0xAD) {
            continue; // the soft hyphen has no glyph of its own to compare
        }
        const std::vector<uint8_t> drawn = glyphPixels(renderer, surface, utf8(cp));
        EXPECT_NE(drawn, unknown) << "U+" << std::hex << cp;
        EXPECT_NE(drawn, blank) << "U+" << std::hex << cp;
    }
    EXPECT_NE(glyphPixels(renderer, surface, utf8(0xE9)), glyphPixels(renderer, surface, "e"));
    SDL_DestroyRenderer(renderer);
    SDL_DestroySurface(surface);
}

} // namespace
