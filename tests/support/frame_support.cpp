// Reading pixels of frames that were read back, for the pixel tests.
#include "test_support.h"

#include <cstdlib>

// Turns logical canvas positions into surface pixels and computes or compares the colours expected
// there. A position that cannot be read gives -1 in every channel, which no real colour has.
Pixel pixelAt(SDL_Surface* frame, float logicalX, float logicalY)
{
    Pixel p{-1, -1, -1};
    if (frame == nullptr) {
        return p;
    }
    const int x = static_cast<int>(logicalX * kWindowScale);
    const int y = static_cast<int>(logicalY * kWindowScale);
    Uint8 r = 0, g = 0, b = 0, a = 0;
    if (SDL_ReadSurfacePixel(frame, x, y, &r, &g, &b, &a)) {
        p = {r, g, b};
    }
    return p;
}

bool nearColour(Pixel p, int r, int g, int b, int tolerance)
{
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance &&
           std::abs(p.b - b) <= tolerance;
}

Pixel blendOver(Pixel under, int r, int g, int b, int alpha)
{
    auto mix = [alpha](int top, int bottom) {
        // Integer division drops the fraction: 100 over 50 at alpha 128 is 19150 / 255, so 75.
        return (top * alpha + bottom * (255 - alpha)) / 255;
    };
    return {mix(r, under.r), mix(g, under.g), mix(b, under.b)};
}
