// A blended rectangle fill on the software renderer gives, on every pixel
// it covers, the integer blend below and leaves every other pixel alone,
// whatever the colour, alpha, destination, width and clipping. The vendored
// SDL fills eight pixels at a time with AVX2 or four with SSE2 (CTest runs
// this once more with AVX2 masked), and the last few of a row as one more
// group, so the widths cover every remainder and the x offsets every
// alignment of the row.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 48;
constexpr int kHeight = 5;

struct Colour {
    uint8_t r, g, b, a;
};

struct Target {
    SDL_PixelFormat format;
    const char* name;
    bool keepsAlpha; // the top byte is alpha; on XRGB8888 a fill writes it as 0
};

constexpr Target kTargets[] = {
    {SDL_PIXELFORMAT_XRGB8888, "XRGB8888", false},
    {SDL_PIXELFORMAT_ARGB8888, "ARGB8888", true},
};

// Where a fill lands: the rectangle asked for and the clip of the renderer
// (an empty clip means none). The left and right edges beyond the surface
// clip too.
struct Placement {
    const char* name;
    int y, h;
    bool clipped;
    int xShift; // added to the rectangle's x, so it may start left of the surface
};

constexpr Placement kPlacements[] = {
    {"inside", 1, 3, false, 0},
    {"clipped by the renderer", 0, 5, true, 0},
    {"off the left edge", 2, 2, false, -5},
    {"off the right edge", 0, 2, false, 20},
};

unsigned mul255(unsigned x, unsigned y)
{
    return x * y / 255;
}

// The blend of one destination pixel: the colour premultiplied by alpha,
// plus each destination channel scaled by 255 - alpha, both rounded down.
uint32_t blended(uint32_t dst, Colour c, bool keepsAlpha)
{
    const unsigned inva = 255 - c.a;
    const unsigned r = mul255(inva, (dst >> 16) & 0xFF) + mul255(c.r, c.a);
    const unsigned g = mul255(inva, (dst >> 8) & 0xFF) + mul255(c.g, c.a);
    const unsigned b = mul255(inva, dst & 0xFF) + mul255(c.b, c.a);
    const unsigned a = keepsAlpha ? mul255(inva, dst >> 24) + c.a : 0;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Destination pixels: mostly random, with rows and runs of all-zero and
// all-one channels among them.
std::vector<uint32_t> destination(std::mt19937& random)
{
    std::vector<uint32_t> pixels(kWidth * kHeight);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const size_t kind = (i / 7) % 5;
        pixels[i] = kind == 0 ? 0u : kind == 1 ? 0xFFFFFFFFu : static_cast<uint32_t>(random());
    }
    return pixels;
}

std::vector<Colour> colours(std::mt19937& random)
{
    std::vector<Colour> list;
    const uint8_t alphas[] = {0, 1, 127, 128, 254, 255};
    for (uint8_t a : alphas) {
        list.push_back({static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                        static_cast<uint8_t>(random()), a});
    }
    list.push_back({255, 255, 255, 128});
    list.push_back({0, 0, 0, 128});
    list.push_back({255, 0, 255, 1});
    for (int i = 0; i < 4; ++i) {
        const uint32_t v = random();
        list.push_back({static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                        static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)});
    }
    return list;
}

void load(SDL_Surface* surface, const std::vector<uint32_t>& pixels)
{
    for (int y = 0; y < kHeight; ++y) {
        std::memcpy(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch,
                    pixels.data() + y * kWidth, kWidth * sizeof(uint32_t));
    }
}

uint32_t pixelAt(const SDL_Surface* surface, int x, int y)
{
    uint32_t value = 0;
    std::memcpy(&value, static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch + x * 4,
                sizeof value);
    return value;
}

// Fills `rect` in colour `c` over the pixels `before` and returns the first
// pixel that differs from the blend (or, outside the covered part, from
// `before`), described; empty when every pixel is right.
std::string firstWrongPixel(SDL_Renderer* renderer, SDL_Surface* surface, const Target& target,
                            const SDL_Rect& rect, const SDL_Rect& covered, Colour c,
                            const std::vector<uint32_t>& before)
{
    load(surface, before);
    const SDL_FRect area = {float(rect.x), float(rect.y), float(rect.w), float(rect.h)};
    if (!SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a) ||
        !SDL_RenderFillRect(renderer, &area) || !SDL_FlushRenderer(renderer)) {
        return std::string("the fill failed: ") + SDL_GetError();
    }
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t old = before[y * kWidth + x];
            const bool inside = x >= covered.x && x < covered.x + covered.w && y >= covered.y &&
                                y < covered.y + covered.h;
            const uint32_t want = inside ? blended(old, c, target.keepsAlpha) : old;
            const uint32_t got = pixelAt(surface, x, y);
            if (got != want) {
                std::ostringstream text;
                text << "pixel (" << x << "," << y << ") over 0x" << std::hex << old << " is 0x"
                     << got << ", not 0x" << want;
                return text.str();
            }
        }
    }
    return "";
}

TEST(BlendFill, EveryPixelIsTheIntegerBlendOfColourAndDestination)
{
    std::mt19937 random(20261221);
    const std::vector<Colour> fills = colours(random);
    const SDL_Rect whole = {0, 0, kWidth, kHeight};
    const SDL_Rect clip = {3, 1, 29, 3};
    for (const Target& target : kTargets) {
        SDL_Surface* surface = SDL_CreateSurface(kWidth, kHeight, target.format);
        ASSERT_NE(surface, nullptr) << SDL_GetError();
        SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        ASSERT_TRUE(SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND)) << SDL_GetError();
        int failures = 0; // the first few are reported, not thousands
        for (const Placement& place : kPlacements) {
            ASSERT_TRUE(SDL_SetRenderClipRect(renderer, place.clipped ? &clip : nullptr));
            for (int width = 1; width <= 37 && failures < 10; ++width) {
                for (int offset = 0; offset < 4; ++offset) {
                    const SDL_Rect rect = {offset + place.xShift, place.y, width, place.h};
                    SDL_Rect covered = {0, 0, 0, 0};
                    if (!SDL_GetRectIntersection(&rect, place.clipped ? &clip : &whole, &covered)) {
                        covered = {0, 0, 0, 0};
                    }
                    for (const Colour& c : fills) {
                        const std::string wrong = firstWrongPixel(renderer, surface, target, rect,
                                                                  covered, c, destination(random));
                        if (!wrong.empty() && ++failures <= 10) {
                            ADD_FAILURE()
                                << target.name << ", " << place.name << ", width " << width
                                << ", x " << rect.x << ", colour " << int(c.r) << "," << int(c.g)
                                << "," << int(c.b) << " alpha " << int(c.a) << ": " << wrong;
                        }
                    }
                }
            }
        }
        SDL_DestroyRenderer(renderer);
        SDL_DestroySurface(surface);
    }
}

} // namespace
