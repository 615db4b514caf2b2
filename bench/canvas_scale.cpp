// Cost of one frame at a whole 2x scale (painted straight into the window)
// against a fractional scale (painted at 2x into the canvas texture, then
// shrunk into the window), side by side in one run, on each renderer the
// offscreen driver offers. The window sizes are those of a large desktop
// (1280x800) and of a 1366x768 laptop under a window manager (1184x740).
// Each is measured as the frame is painted now (the still backdrop copied
// from its texture) and, as the reference, with its calls drawn one by one
// as before the backdrop texture, and as a frame that changed where the
// hover moved (the canvas texture then repaints and shrinks only that
// part). Compare the rows of one renderer and one way: the goal for the
// fractional frame is at most 1.1x the 2x frame.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/startup.h"
#include "core/launcher.h"
#include "screens/screens.h"
#include "ui/canvas.h"

namespace fs = std::filesystem;

namespace {

std::string copyDemoRoot()
{
    std::string pattern = (fs::temp_directory_path() / "launcher-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    std::error_code error;
    fs::copy(LAUNCHER_DEMO_DIR, pattern, fs::copy_options::recursive, error);
    fs::create_directories(fs::path(pattern) / "private", error);
    std::ofstream(fs::path(pattern) / "private" / "launcher.json") << "{\"checkUpdates\": false}\n";
    return pattern;
}

// The usable area start-up sees: the window opens at the size measured
// (the offscreen display has no frame), since the offscreen GL surfaces
// keep the size they were made with.
SDL_Rect gDesktop{};

bool benchDesktop(SDL_DisplayID, SDL_Rect* usable)
{
    *usable = gDesktop;
    return true;
}

struct Size {
    int width, height;
};
constexpr Size kSizes[] = {
    {1280, 800}, // 2x, direct
    {1184, 740}, // 1.85x, through the canvas texture
};

// How much of the canvas the last painted frame repainted, in percent.
int64_t repaintedPercent(const ScreenMemory& screen)
{
    int64_t pixels = 0;
    for (int32_t i = 0; i < screen.repainted.count; ++i) {
        pixels += static_cast<int64_t>(screen.repainted.parts[i].w) * screen.repainted.parts[i].h;
    }
    return pixels * 100 / (kCanvasWidth * kCanvasHeight);
}

void frameAtScale(benchmark::State& state, const char* driver)
{
    const Size size = kSizes[state.range(0)];
    // SDL_Quit forgets the hints, so each start names the drivers again.
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, driver);
    gDesktop = {0, 0, size.width, size.height};
    const std::string root = copyDemoRoot();
    Launcher launcher;
    Session session;
    if (root.empty() || !startLauncher(launcher, session, root)) {
        state.SkipWithError("the launcher did not start");
        return;
    }
    if (SDL_strcmp(SDL_GetRendererName(launcher.renderer), driver) != 0) {
        state.SkipWithError("renderer not available here");
    } else {
        SDL_SetRenderVSync(launcher.renderer, 0);
        launcher.tab = 1; // the longest tab
        // A new window's first frames are presented whole, whatever they
        // hold: past them, as a window is for nearly all its life.
        for (int32_t i = 0; i <= kSettlingFrames; ++i) {
            forgetShownFrame(launcher);
            drawFrame(launcher);
        }
        // Reading one pixel back waits until the renderer has finished the
        // frame, so a GL driver that draws in the background is timed for
        // its whole work, as a frame paced by vertical sync would be.
        const SDL_Rect onePixel{0, 0, 1, 1};
        const bool callByCall = state.range(1) == 1;
        const bool hoverMoves = state.range(1) == 2;
        int32_t turn = 0;
        for (auto _ : state) {
            if (hoverMoves) {
                // The pointer moves between two rows: a changed frame, as
                // nearly every painted frame of a session is.
                launcher.list.hover = 2 + (turn++ & 1);
                drawFrame(launcher);
            } else if (callByCall) {
                const bool viaCanvas = beginCanvasFrame(launcher);
                paintFrameCallByCall(launcher);
                if (viaCanvas) {
                    endCanvasFrame(launcher);
                }
                SDL_RenderPresent(launcher.renderer);
            } else {
                forgetShownFrame(launcher); // painted as after a change
                drawFrame(launcher);
            }
            SDL_DestroySurface(SDL_RenderReadPixels(launcher.renderer, &onePixel));
        }
        const CanvasScale scale = canvasScaleFor(size.width, size.height);
        state.SetLabel(std::string(driver) +
                       (launcher.drawViaCanvas ? " via texture " : " direct ") +
                       std::to_string(scale.factor).substr(0, 5) + "x" +
                       (callByCall   ? ", call by call"
                        : hoverMoves ? ", hover moves"
                                     : ", backdrop") +
                       " (repainted " + std::to_string(repaintedPercent(launcher.screen)) + "%)");
    }
    finishLauncher(launcher, session);
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

void softwareFrame(benchmark::State& state)
{
    frameAtScale(state, "software");
}
void openglFrame(benchmark::State& state)
{
    frameAtScale(state, "opengl");
}
// (size, way): way 0 the whole frame through the backdrop, 1 call by call,
// 2 a frame where the hover moved to the next row (the frame before is on
// screen).
BENCHMARK(softwareFrame)->ArgsProduct({{0, 1}, {0, 1, 2}});
BENCHMARK(openglFrame)->ArgsProduct({{0, 1}, {0, 1, 2}});
// llvmpipe draws in threads of its own: the same frames counted with the
// CPU time of every thread of the process.
void openglFrameAllThreads(benchmark::State& state)
{
    frameAtScale(state, "opengl");
}
BENCHMARK(openglFrameAllThreads)->ArgsProduct({{0, 1}, {0, 2}})->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    setUsableBoundsSource(benchDesktop);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
