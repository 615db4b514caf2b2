// CPU cost of one frame on the offscreen software renderer, per tab, on a
// copy of the demo game root (with its background picture), the window's
// framebuffer in memory as well: a painted
// frame (through the backdrop texture), the same frame painted call by
// call as before the backdrop (the reference), and a turn whose frame is
// unchanged (recorded and compared, nothing painted). Run under callgrind
// with --toggle-collect='*::paintedFrame(*' (or '*::callByCallFrame(*',
// '*::unchangedFrame(*') to count the instructions of one kind: the
// inclusive costs of the calls from the launcher into libSDL3 are SDL's
// share. bench/language_cost.py does so per language.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../tests/support/message_words.h"
#include "app/startup.h"
#include "core/draw_ops.h"
#include "core/launcher.h"
#include "large_desktop.h"
#include "screens/screens.h"
#include "settings/catalogue.h"
#include "ui/text_lines.h"

namespace fs = std::filesystem;

namespace {

Launcher gLauncher;
Session gSession;

// The demo root lives next to the sources; work on a copy so the settings
// saved at the end do not land in the tree.
std::string copyDemoRoot()
{
    const fs::path demo = fs::path(__FILE__).parent_path().parent_path() / "demo";
    std::string pattern = (fs::temp_directory_path() / "launcher-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    std::error_code error;
    fs::copy(demo, pattern, fs::copy_options::recursive, error);
    fs::create_directories(fs::path(pattern) / "private", error);
    // No update check at start: a child process would only add noise.
    std::ofstream(fs::path(pattern) / "private" / "launcher.json") << "{\"checkUpdates\": false}\n";
    return pattern;
}

// Shows the tab of the benchmark's argument, with one frame painted both
// ways outside the measured functions: what SDL does once (its font
// texture, the backdrop's first composition) is not counted.
void showTab(benchmark::State& state)
{
    gLauncher.tab = static_cast<int32_t>(state.range(0));
    gLauncher.list.focus = 0;
    gLauncher.list.scroll = 0;
    state.SetLabel(kTabDefs[gLauncher.tab].label);
    paintFrameCallByCall(gLauncher);
    SDL_RenderPresent(gLauncher.renderer);
    forgetShownFrame(gLauncher);
    drawFrame(gLauncher);
}

// One frame painted and presented, as after any change of the picture.
__attribute__((noinline)) void paintedFrame(Launcher& launcher)
{
    forgetShownFrame(launcher);
    drawFrame(launcher);
    benchmark::ClobberMemory(); // no tail call: callgrind sees this function
}

// The same frame's calls drawn one by one and presented, as the loop
// painted every frame before the backdrop texture.
__attribute__((noinline)) void callByCallFrame(Launcher& launcher)
{
    recordFrame(launcher, launcher.screen.next); // the hit areas, as drawFrame writes them
    paintFrameCallByCall(launcher);
    SDL_RenderPresent(launcher.renderer);
    benchmark::ClobberMemory();
}

// A turn whose picture did not change: recorded, compared, not painted.
__attribute__((noinline)) void unchangedFrame(Launcher& launcher)
{
    drawFrame(launcher);
    benchmark::ClobberMemory();
}

void paintedFrameOnTab(benchmark::State& state)
{
    showTab(state);
    for (auto _ : state) {
        paintedFrame(gLauncher);
    }
    // The pixels of the text lines kept so far (this tab's and those of the
    // tabs measured before it).
    state.counters["text_lines_KiB"] =
        static_cast<double>(textLineBytes(gLauncher.renderer)) / 1024.0;
}
BENCHMARK(paintedFrameOnTab)->DenseRange(0, kTabCount - 1);

void callByCallFrameOnTab(benchmark::State& state)
{
    showTab(state);
    for (auto _ : state) {
        callByCallFrame(gLauncher);
    }
}
BENCHMARK(callByCallFrameOnTab)->DenseRange(0, kTabCount - 1);

void unchangedFrameOnTab(benchmark::State& state)
{
    showTab(state);
    for (auto _ : state) {
        unchangedFrame(gLauncher);
    }
}
BENCHMARK(unchangedFrameOnTab)->DenseRange(0, kTabCount - 1);

// The footer fitting the longest status it can be given: a failed build's
// reason of 4 KiB (a whole log line), of one long word (range 0) or of
// many short ones (range 1), against the Game tab's own sentence. The
// names in it are shortened a cell at a time until the sentence fits.
void drawFrameWithLongStatus(benchmark::State& state)
{
    gLauncher.tab = 0;
    gLauncher.list.focus = 1;
    std::string reason;
    while (reason.size() < 4096) {
        reason += state.range(0) == 0 ? "path/to/a/file/that/" : "word ";
    }
    gLauncher.statusMessage = plainMessage("Build failed: " + reason);
    for (auto _ : state) {
        drawFrame(gLauncher);
    }
    gLauncher.statusMessage = {};
    state.SetLabel(state.range(0) == 0 ? "one long word" : "many short words");
}
BENCHMARK(drawFrameWithLongStatus)->DenseRange(0, 1);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    // The window's pixels reach the offscreen display in memory too, not
    // through an OpenGL texture: the whole frame is software.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const std::string root = copyDemoRoot();
    useLargeBenchDesktop();
    if (root.empty() || !startLauncher(gLauncher, gSession, root)) {
        return 1;
    }
    // Measure the frame's work, not the wait for a vertical blank, and
    // compare from the first frame on.
    SDL_SetRenderVSync(gLauncher.renderer, 0);
    gLauncher.screen.settlingFrames = 0;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    finishLauncher(gLauncher, gSession);
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
