// The window and its renderer on the offscreen driver: how the frame loop
// is paced where vertical sync does not pace it, and the fullscreen flag
// kept in step with the window.
#include <gtest/gtest.h>

#include "app/loop.h"
#include "core/launcher.h"
#include "offscreen_launcher.h"

namespace {

// Runs the real loop body (frame, then pacing) for one second of wall time
// and returns the number of frames.
int framesInOneSecond(OffscreenLauncher& app)
{
    const uint64_t start = SDL_GetTicksNS();
    int frames = 0;
    while (SDL_GetTicksNS() - start < SDL_NS_PER_SECOND && app.session.loop.exitCode == -1) {
        runFrame(app.launcher, app.session.loop);
        paceFrame(app.session.loop);
        ++frames;
    }
    return frames;
}

double refreshHz(const LoopState& loop)
{
    return static_cast<double>(SDL_NS_PER_SECOND) / static_cast<double>(loop.frameIntervalNs);
}

// The offscreen display names no refresh rate, so the loop assumes 60 Hz.
TEST(FramePacing, UnknownRefreshRateCountsAsSixtyHertz)
{
    TempDir root;
    OffscreenLauncher app;
    ASSERT_TRUE(app.start(root.path));
    const SDL_DisplayMode* mode =
        SDL_GetCurrentDisplayMode(SDL_GetDisplayForWindow(app.launcher.window));
    if (mode != nullptr && mode->refresh_rate > 0) {
        GTEST_SKIP() << "this display reports " << mode->refresh_rate << " Hz";
    }
    EXPECT_NEAR(refreshHz(app.session.loop), kFallbackRefreshHz, 0.01);
}

// Each renderer the offscreen driver offers, as a player's machine might
// have it: software (accepts vsync but reports it off) and the GL ones
// (report vsync on, yet present at once). Neither may run faster than about
// twice the refresh rate; a batch of check frames may pass before the loop
// notices that a claimed vsync does not wait.
struct RendererCase {
    const char* driver;
    bool reportsVsyncOff;
};
const RendererCase kRenderers[] = {
    {"software", true},
    {"opengl", false},
    {"opengles2", false},
};

TEST(FramePacing, LoopStaysNearTheRefreshRateWithoutWorkingVsync)
{
    int tried = 0;
    for (const RendererCase& c : kRenderers) {
        SCOPED_TRACE(c.driver);
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, c.driver);
        TempDir root;
        OffscreenLauncher app;
        const bool started = app.start(root.path);
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
        if (!started || SDL_strcmp(SDL_GetRendererName(app.launcher.renderer), c.driver) != 0) {
            continue; // this renderer is not available here
        }
        ++tried;
        int vsync = -1;
        ASSERT_TRUE(SDL_GetRenderVSync(app.launcher.renderer, &vsync));
        if (c.reportsVsyncOff) {
            ASSERT_EQ(vsync, 0) << "the case needs a renderer that reports vsync off";
            EXPECT_TRUE(app.session.loop.paceByDelay);
        }
        const int frames = framesInOneSecond(app);
        EXPECT_LE(frames, 2 * refreshHz(app.session.loop) + kVsyncCheckFrames);
        EXPECT_TRUE(app.session.loop.paceByDelay);
    }
    EXPECT_GT(tried, 0) << "no renderer of the table is available";
}

class FullscreenTest : public ::testing::Test {
  protected:
    TempDir root;
    OffscreenLauncher app;

    void SetUp() override
    {
        ASSERT_TRUE(app.start(root.path));
        app.frames(1);
    }
    bool windowIsFullscreen()
    {
        return (SDL_GetWindowFlags(app.launcher.window) & SDL_WINDOW_FULLSCREEN) != 0;
    }
};

TEST_F(FullscreenTest, F11FollowsTheWindowBothWays)
{
    ASSERT_FALSE(windowIsFullscreen());
    for (bool expected : {true, false, true}) {
        app.pushKey(SDLK_F11);
        app.frames(2);
        EXPECT_EQ(app.session.loop.fullscreen, expected);
        EXPECT_EQ(windowIsFullscreen(), expected);
    }
}

// A refused request (SDL_SetWindowFullscreen fails, here for a window that
// is gone) leaves the flag as it was, so the next press asks again.
TEST_F(FullscreenTest, RefusedRequestKeepsTheFlag)
{
    SDL_Window* window = app.launcher.window;
    app.launcher.window = nullptr;
    toggleFullscreen(app.launcher, app.session.loop);
    app.launcher.window = window;
    EXPECT_FALSE(app.session.loop.fullscreen);

    toggleFullscreen(app.launcher, app.session.loop);
    EXPECT_TRUE(app.session.loop.fullscreen);
}

// The window changed by someone else (the window manager's own key): the
// flag follows, and the next F11 leaves fullscreen instead of asking for it
// again.
TEST_F(FullscreenTest, WindowChangedElsewhereIsFollowed)
{
    ASSERT_TRUE(SDL_SetWindowFullscreen(app.launcher.window, true));
    app.frames(2);
    EXPECT_TRUE(app.session.loop.fullscreen);

    app.pushKey(SDLK_F11);
    app.frames(2);
    EXPECT_FALSE(windowIsFullscreen());
    EXPECT_FALSE(app.session.loop.fullscreen);
}

} // namespace
