// The build log viewer on a 1 GiB (sparse) log whose end holds 5,000 lines:
// the time to open it, frames with it open against frames with it closed
// (the goal is at most 1.5 times), and frames while the log grows by a
// line before every frame and each frame reads and wraps it again (the
// worst case of following: the viewer reads at most every 250 ms). All in
// one run on the offscreen software renderer without vertical sync.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/loop.h"
#include "app/startup.h"
#include "core/launcher.h"
#include "large_desktop.h"
#include "screens/log_viewer.h"

namespace fs = std::filesystem;

namespace {

Launcher gLauncher;
Session gSession;
std::string gLogPath;
double gClosedMs = 0;
double gOpenMs = 0;

std::string makeTemp()
{
    std::string pattern = (fs::temp_directory_path() / "launcher-bench-XXXXXX").string();
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// A gigabyte of nothing, then the lines of a build.
bool makeLog(const std::string& path)
{
    {
        std::ofstream out(path, std::ios::binary);
    }
    if (truncate(path.c_str(), 1LL << 30) != 0) {
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::app);
    for (int i = 0; i < 5000; ++i) {
        out << "[" << i << "/5000] Compiling src/recomp/function_" << i
            << ".c with the options of the port, which make this line wrap once\n";
    }
    return static_cast<bool>(out);
}

double frameMs()
{
    const auto start = std::chrono::steady_clock::now();
    runFrame(gLauncher, gSession.loop);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void closedFrame(benchmark::State& state)
{
    closeLogViewer(gLauncher);
    double total = 0;
    for (auto _ : state) {
        total += frameMs();
    }
    gClosedMs = total / static_cast<double>(state.iterations());
    state.counters["mean_ms"] = gClosedMs;
}
BENCHMARK(closedFrame)->Iterations(500);

void openFrame(benchmark::State& state)
{
    openLogViewer(gLauncher);
    double total = 0;
    for (auto _ : state) {
        total += frameMs();
    }
    gOpenMs = total / static_cast<double>(state.iterations());
    state.counters["mean_ms"] = gOpenMs;
    state.counters["rows"] = static_cast<double>(gLauncher.logViewer.rows.size());
    closeLogViewer(gLauncher);
}
BENCHMARK(openFrame)->Iterations(500);

void growingLogFrame(benchmark::State& state)
{
    openLogViewer(gLauncher);
    std::ofstream out(gLogPath, std::ios::binary | std::ios::app);
    int n = 0;
    for (auto _ : state) {
        out << "live line " << ++n << "\n" << std::flush;
        gLauncher.logViewer.nextFollow = 0;
        runFrame(gLauncher, gSession.loop);
    }
    closeLogViewer(gLauncher);
}
BENCHMARK(growingLogFrame)->Iterations(200)->Unit(benchmark::kMillisecond);

// Reading the end of the log and wrapping it, then the first frame.
void openViewer(benchmark::State& state)
{
    for (auto _ : state) {
        openLogViewer(gLauncher);
        runFrame(gLauncher, gSession.loop);
        state.PauseTiming();
        closeLogViewer(gLauncher);
        state.ResumeTiming();
    }
}
BENCHMARK(openViewer)->Iterations(50)->Unit(benchmark::kMillisecond);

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
    fs::create_directories(scratch + "/root/private");
    std::ofstream(scratch + "/root/private/launcher.json") << "{\"checkUpdates\": false}\n";
    gLogPath = scratch + "/root/private/build.log";
    useLargeBenchDesktop();
    if (!makeLog(gLogPath) || !startLauncher(gLauncher, gSession, scratch + "/root")) {
        return 1;
    }
    // Measure the frame's work, not the wait for a vertical blank.
    SDL_SetRenderVSync(gLauncher.renderer, 0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gClosedMs > 0) {
        std::printf("mean frame: viewer closed %.3f ms, open on 1 GiB %.3f ms, ratio %.2f\n",
                    gClosedMs, gOpenMs, gOpenMs / gClosedMs);
    }
    finishLauncher(gLauncher, gSession);
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return 0;
}
