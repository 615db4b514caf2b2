// CPU cost of one frame on the offscreen software renderer, per tab, on a
// copy of the demo game root (with its background picture). Run under
// callgrind with --toggle-collect='drawFrame*' to split the frame into the
// launcher's own layout and text work and SDL's drawing: the inclusive
// costs of the calls from the launcher into libSDL3 are SDL's share.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/startup.h"
#include "core/launcher.h"
#include "large_desktop.h"
#include "screens/screens.h"
#include "settings/catalogue.h"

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

void drawFrameOnTab(benchmark::State& state)
{
    gLauncher.tab = static_cast<int32_t>(state.range(0));
    gLauncher.list.focus = 0;
    gLauncher.list.scroll = 0;
    for (auto _ : state) {
        drawFrame(gLauncher);
    }
    state.SetLabel(kTabDefs[gLauncher.tab].label);
}
BENCHMARK(drawFrameOnTab)->DenseRange(0, kTabCount - 1);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    const std::string root = copyDemoRoot();
    useLargeBenchDesktop();
    if (root.empty() || !startLauncher(gLauncher, gSession, root)) {
        return 1;
    }
    // Measure the frame's work, not the wait for a vertical blank.
    SDL_SetRenderVSync(gLauncher.renderer, 0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    finishLauncher(gLauncher, gSession);
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
