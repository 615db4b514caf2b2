// The canvas scale for a drawable size and the start-up window for a
// desktop's usable area, as tables of the screens players have.
#include <gtest/gtest.h>

#include "ui/canvas.h"

namespace {

// Checks the window arithmetic against tables of screens: how far the 640x400 canvas is enlarged
// for a drawable size, how large the first window is, where it is placed, and whether it fits with
// its frame. The start-up size is fed into the centring, and that position into the fit check, so
// the three functions must agree on what a window position means. Expected values are written out
// by hand rather than computed, so a changed rule shows up as a failing row.
struct ScaleCase {
    const char* screen;
    int width, height; // drawable pixels
    float factor;
    // True only for whole factors from 2 up: a drawable of exactly 640x400 has factor 1 and still
    // expects false.
    bool whole;
};

// Drawable sizes measured in Xvfb under openbox (title bar 20, frame 1
// and 5) where noted.
const ScaleCase kScaleCases[] = {
    {"1280x800 window on a large desktop", 1280, 800, 2, true},
    {"1920x1080 fullscreen: height limits", 1920, 1080, 2, true},
    {"1920x1200 fullscreen", 1920, 1200, 3, true},
    {"4K fullscreen: 6x wide, 5x high", 3840, 2160, 5, true},
    {"2x desktop's 1280x800 window in real pixels", 2560, 1600, 4, true},
    {"one pixel short of 2x", 1279, 800, 1279.0f / 640, false},
    {"1366x768 laptop, 16:10 window", 1184, 740, 1.85f, false},
    {"1366x768 laptop, window cut to fit by the WM", 1280, 743, 743.0f / 400, false},
    {"1280x800 desktop with a frame", 1232, 770, 1.925f, false},
    {"1280x720 laptop, 16:10 window", 1104, 690, 1.725f, false},
    {"1280x720 laptop, window cut to fit", 1278, 697, 697.0f / 400, false},
    {"exactly the canvas", 640, 400, 1, false},
    {"smaller than the canvas still shows all of it", 320, 200, 0.5f, false},
    {"a window with no pixels", 0, 0, 0, false},
};

// The tighter axis decides, and its ratio is rounded down once it reaches 2. For 1920x1080 the
// ratios are 3 and 2.7, so the factor is 2; for 1280x743 they are 2 and 1.8575, and the fraction
// is kept.
TEST(CanvasScale, WholeFromTwoUpElseTheLargestFractionThatFits)
{
    for (const ScaleCase& c : kScaleCases) {
        SCOPED_TRACE(c.screen);
        const CanvasScale scale = canvasScaleFor(c.width, c.height);
        EXPECT_FLOAT_EQ(scale.factor, c.factor);
        EXPECT_EQ(scale.whole, c.whole);
        EXPECT_LE(kCanvasWidth * scale.factor, c.width);
        EXPECT_LE(kCanvasHeight * scale.factor, c.height);
    }
}

constexpr WindowFrame kNoFrame{0, 0, 0, 0};
constexpr WindowFrame kOpenbox{1, 1, 20, 5}; // left, right, top, bottom
// Takes 42 units of height, so a usable height of 752 leaves 710, which is 71 steps of 10 and
// gives 1136x710.
constexpr WindowFrame kTallTitle{4, 4, 38, 4};

struct WindowCase {
    const char* desktop;
    bool known; // SDL reports the usable area
    SDL_Rect usable;
    WindowFrame frame;
    // Multiplies the full 1280x800 size before the fit is tested: 1.5 asks for 1920x1200.
    float pixelsPerUnit;
    int width, height;
};

const WindowCase kWindowCases[] = {
    {"usable area unknown", false, {}, kOpenbox, 1, 1280, 800},
    {"1920x1080 with openbox", true, {0, 0, 1920, 1080}, kOpenbox, 1, 1280, 800},
    {"1280x800 without a window manager: fits exactly",
     true,
     {0, 0, 1280, 800},
     kNoFrame,
     1,
     1280,
     800},
    {"1280x800 with openbox", true, {0, 0, 1280, 800}, kOpenbox, 1, 1232, 770},
    {"1280x800 less a 48-pixel panel (desktop mode handheld)",
     true,
     {0, 0, 1280, 752},
     kTallTitle,
     1,
     1136,
     710},
    {"1366x768 with openbox", true, {0, 0, 1366, 768}, kOpenbox, 1, 1184, 740},
    {"1280x720 with openbox", true, {0, 0, 1280, 720}, kOpenbox, 1, 1104, 690},
    {"second screen to the right, 1366x768", true, {1920, 0, 1366, 768}, kOpenbox, 1, 1184, 740},
    {"4K at 2x, windows sized in pixels", true, {0, 0, 3840, 2160}, kOpenbox, 2, 2560, 1600},
    {"1440p at 2x does not fit the doubled window",
     true,
     {0, 0, 2560, 1440},
     kOpenbox,
     2,
     2256,
     1410},
    {"1.5x desktop", true, {0, 0, 2560, 1440}, kOpenbox, 1.5f, 1920, 1200},
    {"display scale unknown counts as 1x", true, {0, 0, 1920, 1080}, kOpenbox, 0, 1280, 800},
    {"a usable area smaller than one step", true, {0, 0, 10, 8}, kOpenbox, 1, 16, 10},
};

// A window that does not fit shrinks in steps of 16x10. On 1280x800 with openbox the frame leaves
// 1278x775, room for 79 steps across but 77 down, so the result is 1232x770.
TEST(StartWindow, FullSizeWhenItFitsElseTheLargest16By10)
{
    for (const WindowCase& c : kWindowCases) {
        SCOPED_TRACE(c.desktop);
        const SDL_Point size =
            startWindowSize(c.known ? &c.usable : nullptr, c.frame, c.pixelsPerUnit);
        EXPECT_EQ(size.x, c.width);
        EXPECT_EQ(size.y, c.height);
        // With no usable area there is nothing to place the window in, and the 16x10 minimum
        // cannot fit in the 10x8 area, so neither row can meet the checks below.
        if (!c.known || size.x < kWindowStepWidth * 2) {
            continue;
        }
        // Placed by centredWindowPosition, it and its frame are on screen,
        // and the canvas fills it without bars.
        const SDL_Point at = centredWindowPosition(c.usable, c.frame, size);
        EXPECT_TRUE(windowFits(c.usable, c.frame, {at.x, at.y, size.x, size.y}));
        // Cross-multiplying compares the two ratios exactly in integers: 1232 * 400 equals 770 *
        // 640.
        EXPECT_EQ(size.x * kCanvasHeight, size.y * kCanvasWidth);
    }
}

struct FitCase {
    const char* where;
    SDL_Rect window;
    bool fits;
};

TEST(StartWindow, FitsCountsTheFrameOnEverySide)
{
    // The non-zero left edge catches a check that ignores the area's origin. The first case fits
    // exactly: 101 - 1 is 100, 101 + 1364 + 1 is 1466, 20 - 20 is 0 and 20 + 743 + 5 is 768.
    const SDL_Rect usable{100, 0, 1366, 768};
    const FitCase cases[] = {
        {"frame touching every edge", {101, 20, 1364, 743}, true},
        {"title bar above the top", {101, 19, 1364, 743}, false},
        {"left border off screen", {100, 20, 1364, 743}, false},
        {"right border off screen", {102, 20, 1364, 743}, false},
        {"bottom border off screen", {101, 21, 1364, 743}, false},
        {"the window manager's cut 1280x743 at the left", {101, 20, 1280, 743}, true},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(windowFits(usable, kOpenbox, c.window), c.fits);
    }
}

// A window larger than the area (a fixed size it could not shrink below)
// keeps its title bar on screen rather than centring off the top.
TEST(StartWindow, OversizedWindowKeepsItsTitleBarInView)
{
    const SDL_Point at = centredWindowPosition({0, 0, 800, 600}, kOpenbox, {1280, 800});
    EXPECT_EQ(at.x, kOpenbox.left);
    EXPECT_EQ(at.y, kOpenbox.top);
}

} // namespace
