// Helpers shared by the screen tests: frames read back as owned surfaces,
// colour probes over an area, the texts a frame drew, and a real child
// standing in for a build.
#pragma once

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "offscreen_launcher.h"
#include "screens/screens.h"
#include "ui/draw.h"
#include "ui/paint.h"

struct SurfaceFree {
    void operator()(SDL_Surface* surface) const
    {
        SDL_DestroySurface(surface);
    }
};
using Frame = std::unique_ptr<SDL_Surface, SurfaceFree>;

inline Frame readFrame(OffscreenLauncher& app)
{
    return Frame(app.readFrame());
}

// A text a frame drew at scale 1, where it drew it.
struct Drawn {
    float x, y;
    std::string text;
};

inline std::vector<Drawn>& drawnSoFar()
{
    static std::vector<Drawn> drawn;
    return drawn;
}

inline void hearDrawnText(float x, float y, std::string_view text, float scale)
{
    if (scale == 1) {
        drawnSoFar().push_back({x, y, std::string(text)});
    }
}

// Paints a frame (as readFrame does) and returns the texts it drew at
// scale 1, in the order drawn.
inline std::vector<Drawn> drawnTexts(OffscreenLauncher& app)
{
    drawnSoFar().clear();
    setTextObserver(hearDrawnText);
    Frame f = readFrame(app);
    setTextObserver(nullptr);
    return drawnSoFar();
}

inline Pixel px(Rgb c)
{
    return {c.r, c.g, c.b};
}

inline bool nearColour(Pixel p, Pixel want, int tolerance = 6)
{
    return nearColour(p, want.r, want.g, want.b, tolerance);
}

inline Pixel blendOver(Pixel under, Rgb top, int alpha)
{
    return blendOver(under, top.r, top.g, top.b, alpha);
}

// Surfaces over the clear colour, as painted without a background picture.
constexpr Pixel kClear{16, 13, 12};
inline const Pixel kPanelBase = blendOver(kClear, 16, 13, 12, 228);
inline const Pixel kSidebarBase = blendOver(kClear, 18, 15, 14, 248);
inline const Pixel kHeaderBase = blendOver(kClear, 14, 12, 11, 250);
inline const Pixel kFooterBase = blendOver(kPanelBase, 14, 12, 11, 244);

// Whether any logical pixel of `area` is within `tolerance` of `want`;
// used for text, whose glyph pixels are not worth placing one by one.
inline bool anyPixelNear(SDL_Surface* frame, SDL_FRect area, Pixel want, int tolerance = 6)
{
    for (float y = area.y; y < area.y + area.h; y += 0.5f) {
        for (float x = area.x; x < area.x + area.w; x += 0.5f) {
            if (nearColour(pixelAt(frame, x, y), want, tolerance)) {
                return true;
            }
        }
    }
    return false;
}

inline ::testing::AssertionResult pixelIs(SDL_Surface* frame, float x, float y, Pixel want,
                                          int tolerance = 6)
{
    const Pixel got = pixelAt(frame, x, y);
    if (nearColour(got, want, tolerance)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "at (" << x << ", " << y << ") got " << got.r << "," << got.g << "," << got.b
           << " want " << want.r << "," << want.g << "," << want.b;
}

// A launcher started on an empty game root, one frame run.
struct ScreenTest : ::testing::Test {
    TempDir root;
    OffscreenLauncher app;
    Launcher& l = app.launcher;
    void SetUp() override
    {
        ASSERT_TRUE(app.start(root.path));
        app.frames(1);
    }
};
