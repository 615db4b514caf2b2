// Frame times of the disc picker while its search walks a 10,000-entry
// tree, against frames of the same open picker with no search running.
// The search runs on a worker thread; the frame loop only takes the
// results it hands over, so the longest searching frame should stay
// within 1.5 times the longest idle one. Both are measured in the same run
// (offscreen software renderer, no vertical sync) and compared at the end.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/disc_choice.h"
#include "app/startup.h"
#include "core/launcher.h"
#include "large_desktop.h"

namespace fs = std::filesystem;

namespace {

Launcher gLauncher;
Session gSession;
double gLongestIdleMs = 0;
double gLongestSearchingMs = 0;

std::string makeTemp()
{
    std::string pattern = (fs::temp_directory_path() / "launcher-bench-XXXXXX").string();
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// A home whose download folder holds 10,000 entries: 100 folders of 99
// files, one image in each folder at depths 1 to 3.
void makeHome(const std::string& home)
{
    const fs::path downloads = fs::path(home) / "Downloads";
    for (int folder = 0; folder < 100; ++folder) {
        fs::path dir = downloads / ("level" + std::to_string(folder % 3));
        if (folder % 3 == 2) {
            dir /= "deeper";
        }
        dir /= "f" + std::to_string(folder);
        fs::create_directories(dir);
        for (int file = 0; file < 98; ++file) {
            std::ofstream(dir / ("file" + std::to_string(file) + ".bin"));
        }
        std::ofstream(dir / ("disc" + std::to_string(folder) + ".iso")) << "x";
    }
}

double frameMs()
{
    const auto start = std::chrono::steady_clock::now();
    runFrame(gLauncher, gSession.loop);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void openAndFinishSearch()
{
    openDiscPicker(gLauncher);
    while (!gLauncher.picker.foundDone) {
        runFrame(gLauncher, gSession.loop);
    }
}

// One iteration: one frame of an open picker showing the found images.
void idlePickerFrame(benchmark::State& state)
{
    openAndFinishSearch();
    double longest = 0;
    for (auto _ : state) {
        longest = std::max(longest, frameMs());
    }
    gLongestIdleMs = std::max(gLongestIdleMs, longest);
    state.counters["longest_ms"] = longest;
    closeDiscPicker(gLauncher);
}
// As many frames as the searches below run (about two each), so the two
// longest frames come from samples of the same size.
BENCHMARK(idlePickerFrame)->Iterations(200);

// One iteration: the picker opens and frames run until its search ended.
void framesWhileSearching(benchmark::State& state)
{
    double longest = 0;
    double frames = 0;
    double total = 0;
    size_t found = 0;
    for (auto _ : state) {
        openDiscPicker(gLauncher);
        while (!gLauncher.picker.foundDone) {
            const double ms = frameMs();
            longest = std::max(longest, ms);
            total += ms;
            ++frames;
        }
        found = gLauncher.picker.found.size();
        closeDiscPicker(gLauncher);
    }
    gLongestSearchingMs = std::max(gLongestSearchingMs, longest);
    state.counters["longest_ms"] = longest;
    state.counters["mean_frame_ms"] = frames > 0 ? total / frames : 0;
    state.counters["frames_per_search"] = frames / static_cast<double>(state.iterations());
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(framesWhileSearching)->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    const std::string scratch = makeTemp();
    if (scratch.empty()) {
        return 1;
    }
    const std::string home = scratch + "/home";
    makeHome(home);
    fs::create_directories(scratch + "/root/private");
    std::ofstream(scratch + "/root/private/launcher.json") << "{\"checkUpdates\": false}\n";
    SDL_setenv_unsafe("HOME", home.c_str(), 1);
    SDL_unsetenv_unsafe("XDG_CONFIG_HOME");
    useLargeBenchDesktop();
    if (!startLauncher(gLauncher, gSession, scratch + "/root")) {
        return 1;
    }
    // Measure the frame's work, not the wait for a vertical blank.
    SDL_SetRenderVSync(gLauncher.renderer, 0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gLongestIdleMs > 0) {
        std::printf("longest frame: idle %.3f ms, searching %.3f ms, ratio %.2f\n", gLongestIdleMs,
                    gLongestSearchingMs, gLongestSearchingMs / gLongestIdleMs);
    }
    finishLauncher(gLauncher, gSession);
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return 0;
}
