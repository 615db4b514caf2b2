// The window the launcher opens on desktops of several sizes, and the
// canvas scale it is shown at: whole factors from 2 up, a fraction through
// the 2x canvas texture below that, with every pointer event still landing
// on the 640x400 canvas.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "core/launcher.h"
#include "offscreen_launcher.h"
#include "screens/screens.h"
#include "ui/canvas.h"
#include "ui/paint.h"

namespace {

SDL_RendererLogicalPresentation presentationOf(SDL_Renderer* renderer)
{
    int w = 0;
    int h = 0;
    SDL_RendererLogicalPresentation mode = SDL_LOGICAL_PRESENTATION_DISABLED;
    SDL_GetRenderLogicalPresentation(renderer, &w, &h, &mode);
    return mode;
}

SDL_Point windowSize(SDL_Window* window)
{
    SDL_Point size{};
    SDL_GetWindowSize(window, &size.x, &size.y);
    return size;
}

struct DesktopCase {
    const char* desktop;
    std::optional<SDL_Rect> usable;
    bool realDesktop;
    int width, height;
    bool viaCanvas;
};

// The offscreen display has no window frame, so the window may use the
// whole usable area.
const DesktopCase kDesktops[] = {
    {"large desktop: 1280x800, drawn at 2x", SDL_Rect{0, 0, 1920, 1080}, false, 1280, 800, false},
    {"usable area unknown: 1280x800", std::nullopt, false, 1280, 800, false},
    {"1366x768 laptop: 16:10 inside it", SDL_Rect{0, 0, 1366, 768}, false, 1216, 760, true},
    {"the offscreen display's own 1024x768", std::nullopt, true, 1024, 640, true},
};

TEST(OpeningWindow, SizeAndScaleFollowTheUsableArea)
{
    for (const DesktopCase& c : kDesktops) {
        SCOPED_TRACE(c.desktop);
        TempDir root;
        OffscreenLauncher app;
        app.desktop = c.usable;
        app.realDesktop = c.realDesktop;
        ASSERT_TRUE(app.start(root.path));
        const SDL_Point size = windowSize(app.launcher.window);
        EXPECT_EQ(size.x, c.width);
        EXPECT_EQ(size.y, c.height);
        EXPECT_EQ(app.launcher.drawViaCanvas, c.viaCanvas);
        EXPECT_EQ(app.launcher.canvas != nullptr, c.viaCanvas);
        EXPECT_EQ(presentationOf(app.launcher.renderer),
                  c.viaCanvas ? SDL_LOGICAL_PRESENTATION_LETTERBOX
                              : SDL_LOGICAL_PRESENTATION_INTEGER_SCALE);
        app.frames(2); // frames through the texture paint and present
        EXPECT_EQ(app.session.loop.exitCode, -1);
    }
}

TEST(OpeningWindow, UnknownUsableAreaGivesTheFullSizeWindow)
{
    // A display SDL does not know has no usable bounds.
    const SDL_Point size = openingWindowSize(0);
    EXPECT_EQ(size.x, kWindowWidth);
    EXPECT_EQ(size.y, kWindowHeight);
}

// Steam mode stays fullscreen whatever the desktop's usable area.
TEST(OpeningWindow, SteamModeIsFullscreen)
{
    SDL_setenv_unsafe("SteamDeck", "", 1);
    TempDir root;
    OffscreenLauncher app;
    app.desktop = SDL_Rect{0, 0, 1280, 752};
    const bool started = app.start(root.path);
    SDL_unsetenv_unsafe("SteamDeck");
    ASSERT_TRUE(started);
    EXPECT_NE(SDL_GetWindowFlags(app.launcher.window) & SDL_WINDOW_FULLSCREEN, 0u);
    EXPECT_NE(SDL_GetWindowFlags(app.launcher.window) & SDL_WINDOW_HIGH_PIXEL_DENSITY, 0u);
}

// A launcher on the software renderer, whose offscreen window follows
// resizes (the GL ones keep their first size). Starts on a large desktop.
struct SoftwareWindow : ::testing::Test {
    TempDir root;
    OffscreenLauncher app;
    Launcher& l = app.launcher;

    void SetUp() override
    {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        const bool started = app.start(root.path);
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
        ASSERT_TRUE(started);
        ASSERT_STREQ(SDL_GetRendererName(l.renderer), "software");
        app.frames(1);
    }
    void resize(int width, int height)
    {
        ASSERT_TRUE(app.useWindowSize(width, height));
        app.frames(2);
        int w = 0;
        int h = 0;
        ASSERT_TRUE(SDL_GetRenderOutputSize(l.renderer, &w, &h));
        ASSERT_EQ(w, width);
        ASSERT_EQ(h, height);
    }
    // Where the logical point (x, y) lies in the window.
    SDL_FPoint windowPoint(float x, float y)
    {
        SDL_FRect shown{};
        SDL_GetRenderLogicalPresentationRect(l.renderer, &shown);
        return {shown.x + x * shown.w / kCanvasWidth, shown.y + y * shown.h / kCanvasHeight};
    }
    // One frame painted as drawFrame paints it, read back before it is
    // presented: the canvas area of the window.
    SDL_Surface* paintAndRead()
    {
        const bool viaCanvas = beginCanvasFrame(l);
        paintFrame(l);
        if (viaCanvas) {
            endCanvasFrame(l);
        }
        SDL_Surface* frame = SDL_RenderReadPixels(l.renderer, nullptr);
        SDL_RenderPresent(l.renderer);
        return frame;
    }
};

struct ResizeCase {
    int width, height;
    bool viaCanvas;
    float shownWidth; // pixels the canvas takes across
};

TEST_F(SoftwareWindow, ResizingPicksTheScaleAgain)
{
    const ResizeCase cases[] = {
        {1184, 740, true, 1184},   // 1.85x through the texture
        {1920, 1200, false, 1920}, // 3x, direct
        {1366, 745, true, 1192},   // 1.8625x, letterboxed at the sides
        {1280, 800, false, 1280},  // back to 2x
        {1279, 800, true, 1279},   // one pixel short: not 1x
    };
    for (const ResizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        resize(c.width, c.height);
        EXPECT_EQ(l.drawViaCanvas, c.viaCanvas);
        SDL_FRect shown{};
        ASSERT_TRUE(SDL_GetRenderLogicalPresentationRect(l.renderer, &shown));
        EXPECT_FLOAT_EQ(shown.w, c.shownWidth);
        EXPECT_FLOAT_EQ(shown.x, std::floor((c.width - c.shownWidth) / 2));
    }
}

// Each pointer event the launcher reads a position from, converted by the
// frame loop at 1.8625x with 87-pixel bars at the sides.
TEST_F(SoftwareWindow, PointerEventsMapToTheCanvasAtAFractionalScale)
{
    resize(1366, 745);
    const SDL_FPoint logical{30, 81}; // on the Video tab
    const SDL_FPoint at = windowPoint(logical.x, logical.y);
    EXPECT_NEAR(at.x, 87 + 30 * 1.8625f, 0.01f);

    SDL_Event motion{};
    motion.motion.windowID = app.windowId();
    motion.type = SDL_EVENT_MOUSE_MOTION;
    motion.motion.x = at.x;
    motion.motion.y = at.y;
    SDL_Event button{};
    button.button.windowID = app.windowId();
    button.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
    button.button.x = at.x;
    button.button.y = at.y;
    SDL_Event wheel{};
    wheel.wheel.windowID = app.windowId();
    wheel.type = SDL_EVENT_MOUSE_WHEEL;
    wheel.wheel.mouse_x = at.x;
    wheel.wheel.mouse_y = at.y;
    SDL_Event drop{};
    drop.drop.windowID = app.windowId();
    drop.type = SDL_EVENT_DROP_FILE;
    drop.drop.x = at.x;
    drop.drop.y = at.y;
    struct Case {
        const char* event;
        SDL_Event* e;
        float* x;
        float* y;
    } cases[] = {
        {"motion", &motion, &motion.motion.x, &motion.motion.y},
        {"button", &button, &button.button.x, &button.button.y},
        {"wheel", &wheel, &wheel.wheel.mouse_x, &wheel.wheel.mouse_y},
        {"drop", &drop, &drop.drop.x, &drop.drop.y},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        ASSERT_TRUE(SDL_ConvertEventToRenderCoordinates(l.renderer, c.e));
        EXPECT_NEAR(*c.x, logical.x, 0.01f);
        EXPECT_NEAR(*c.y, logical.y, 0.01f);
    }
}

// Clicks sent in window pixels, as a player's land, through the real loop.
void pushWindowClick(OffscreenLauncher& app, SDL_FPoint at)
{
    SDL_Event event{};
    event.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
    event.button.windowID = app.windowId();
    event.button.button = SDL_BUTTON_LEFT;
    event.button.down = true;
    event.button.clicks = 1;
    event.button.x = at.x;
    event.button.y = at.y;
    SDL_PushEvent(&event);
}

TEST_F(SoftwareWindow, ClicksThroughTheShrunkCanvasChangeTabAndChoice)
{
    resize(1366, 745);
    pushWindowClick(app, windowPoint(30, 81)); // the Video tab
    app.frames(1);
    ASSERT_EQ(l.tab, 1);
    ASSERT_FALSE(l.hits.chipRects.empty());
    ASSERT_EQ(l.hits.chipRects[0].size(), 5u); // the Resolution row's chips
    const SDL_FRect chip = l.hits.chipRects[0][4];
    pushWindowClick(app, windowPoint(chip.x + chip.w / 2, chip.y + chip.h / 2));
    app.frames(1);
    EXPECT_EQ(l.choices[resolution], 4);
}

Pixel windowPixel(SDL_Surface* frame, SDL_FPoint at)
{
    Uint8 r = 0, g = 0, b = 0, a = 0;
    if (frame == nullptr || !SDL_ReadSurfacePixel(frame, static_cast<int>(at.x),
                                                  static_cast<int>(at.y), &r, &g, &b, &a)) {
        return {-1, -1, -1};
    }
    return {r, g, b};
}

// The picture the 2x texture leaves in a 1.85x window: the canvas's
// colours where the canvas has them, out to the far corner. The probes sit
// inside the surfaces, the header's status square and the current chip of
// the Resolution row near the right edge.
TEST_F(SoftwareWindow, ShrunkCanvasFillsTheWindowWithTheFramesColours)
{
    resize(1184, 740);
    ASSERT_TRUE(l.drawViaCanvas);
    l.tab = 1;
    l.contentFocus = false; // the current chip in the plain accent
    app.frames(1);
    const SDL_FRect chip = l.hits.chipRects.at(0).at(l.choices[resolution]);
    SDL_Surface* frame = paintAndRead();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->w, 1184);
    EXPECT_EQ(frame->h, 740);
    const struct {
        const char* what;
        float x, y;
        Pixel colour;
    } probes[] = {
        {"header at the right end", 630, 5, {14, 12, 11}},
        {"sidebar low down", 60, 300, blendOver({16, 13, 12}, 18, 15, 14, 248)},
        {"status square", 219, 13, {kAccent.r, kAccent.g, kAccent.b}},
        {"current Resolution chip", chip.x + 4, chip.y + 4, {kAccent.r, kAccent.g, kAccent.b}},
    };
    for (const auto& p : probes) {
        SCOPED_TRACE(p.what);
        const Pixel got = windowPixel(frame, {p.x * 1.85f, p.y * 1.85f});
        EXPECT_TRUE(nearColour(got, p.colour.r, p.colour.g, p.colour.b, 8))
            << got.r << "," << got.g << "," << got.b;
    }
    SDL_DestroySurface(frame);
}

// A canvas texture that cannot be made: one line on standard error, never
// repeated, and the canvas is then scaled straight into the window.
TEST_F(SoftwareWindow, TextureThatCannotBeMadeIsSaidOnceAndDrawnDirectly)
{
    testing::internal::CaptureStderr();
    EXPECT_FALSE(makeCanvasTexture(l, 0, 0)); // SDL refuses an empty texture
    resize(1184, 740);
    resize(1104, 690);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("launcher: ", 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_TRUE(l.canvasUnavailable);
    EXPECT_EQ(l.canvas, nullptr);
    EXPECT_FALSE(l.drawViaCanvas);
    EXPECT_EQ(presentationOf(l.renderer), SDL_LOGICAL_PRESENTATION_LETTERBOX);

    SDL_Surface* frame = paintAndRead();
    const Pixel sidebar = windowPixel(frame, {60 * 1.725f, 300 * 1.725f});
    const Pixel want = blendOver({16, 13, 12}, 18, 15, 14, 248);
    EXPECT_TRUE(nearColour(sidebar, want.r, want.g, want.b, 8));
    SDL_DestroySurface(frame);
    pushWindowClick(app, windowPoint(30, 81));
    app.frames(1);
    EXPECT_EQ(l.tab, 1);
}

} // namespace

// Whether any window pixel inside the logical rectangle `area` is near
// `colour`, at the scale the canvas is shown at.
bool anyWindowPixelNear(SDL_Surface* frame, float scale, SDL_FRect area, Rgb colour)
{
    for (float y = area.y * scale; y < (area.y + area.h) * scale; y += 1) {
        for (float x = area.x * scale; x < (area.x + area.w) * scale; x += 1) {
            if (nearColour(windowPixel(frame, {x, y}), colour.r, colour.g, colour.b, 10)) {
                return true;
            }
        }
    }
    return false;
}

// A name with a two-byte letter takes the cells of its code points: the
// disc row's status, right-aligned before the Choose ISO button, starts
// exactly 20 cells before its end (a byte count would put it one cell
// further left), at every scale and with either hint.
TEST_F(SoftwareWindow, ALatinOneNameFitsTheSpaceItsCodePointsTake)
{
    const std::string name = "Spiel f\xc3\xbcr Disc 2.iso"; // 20 code points, 21 bytes
    writeFile(root.path + "/" + name, "disc");
    l.isoPath = root.path + "/" + name;
    const struct {
        int width, height;
        float scale;
    } sizes[] = {{640, 400, 1}, {1184, 740, 1.85f}, {1280, 800, 2}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.width);
        resize(size.width, size.height);
        for (const bool pad : {false, true}) {
            SCOPED_TRACE(pad ? "controller hint" : "keyboard hint");
            l.usingGamepad = pad;
            l.tab = 0;
            l.list.hover = -1;
            app.frames(1);
            const SDL_FRect button = l.hits.chipRects.at(1).at(0);
            const float end = button.x - 10;
            const float top = button.y + 1;
            SDL_Surface* frame = paintAndRead();
            ASSERT_NE(frame, nullptr);
            EXPECT_TRUE(anyWindowPixelNear(frame, size.scale, {end - 160, top, 8, 8}, kTextMuted))
                << "the first letter stands 20 cells before the end";
            EXPECT_FALSE(anyWindowPixelNear(frame, size.scale, {end - 168, top, 7, 8}, kTextMuted))
                << "nothing stands a 21st cell before it";
            EXPECT_TRUE(anyWindowPixelNear(frame, size.scale, {end - 8, top, 8, 8}, kTextMuted));
            SDL_DestroySurface(frame);
        }
    }
}
