// Costs of the background-task polls: one build progress refresh with a
// small and with a 1 GiB log (only the tail should be read, and off the
// frame: the frame's cost is starting the look and taking its answer), and
// the per-frame cost of both polls while children run against an idle
// frame.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/loop.h"
#include "app/selection.h"
#include "app/startup.h"
#include "core/launcher.h"
#include "large_desktop.h"
#include "tasks/build.h"
#include "tasks/process.h"
#include "tasks/update.h"

namespace {

// Game roots live next to the benchmark program, on disk: a 1 GiB log
// does not fit a memory-backed /tmp.
std::string benchRoot(const std::string& name)
{
    const char* base = SDL_GetBasePath();
    const std::string root = std::string(base ? base : "./") + "tasks-bench-data/" + name;
    std::filesystem::create_directories(root + "/private");
    return root;
}

// Writes a log of `bytes` bytes of build output lines, once.
void ensureLog(const std::string& root, uint64_t bytes)
{
    const std::string path = root + "/private/build.log";
    std::error_code error;
    if (std::filesystem::file_size(path, error) == bytes) {
        return;
    }
    std::string block;
    while (block.size() < (1u << 20)) {
        block +=
            "[ 42%] Building object src/recomp/function_" + std::to_string(block.size()) + ".o\n";
    }
    const std::string last = "[ 99%] Linking the runner\n";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    uint64_t written = 0;
    while (written + block.size() + last.size() + 1 <= bytes) {
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        written += block.size();
    }
    const std::string pad(bytes - written - last.size() - 1, '.');
    out << pad << '\n' << last;
}

SDL_Process* startSleeper()
{
    const char* args[] = {"sleep", "600", nullptr};
    return SDL_CreateProcess(args, false);
}

// A child that keeps the update pipe busy: a line every 10 ms.
SDL_Process* startChattyUpdate()
{
    return startCapturedScript("/bin/sh", "-c", "while :; do echo progress; sleep 0.01; done")
        .value;
}

void BM_BuildRefresh(benchmark::State& state)
{
    const uint64_t bytes = static_cast<uint64_t>(state.range(0));
    Launcher launcher;
    launcher.gameRoot = benchRoot("log-" + std::to_string(bytes));
    ensureLog(launcher.gameRoot, bytes);
    launcher.build.process = startSleeper();
    for (auto _ : state) {
        launcher.build.nextPoll = 0; // due now: every iteration reads the log
        benchmark::DoNotOptimize(pollBuild(launcher.build, buildSceneOf(launcher)));
        benchmark::DoNotOptimize(launcher.build.progressLine.args.data());
    }
    const uint64_t until = SDL_GetTicks() + 5000;
    while (launcher.build.look != nullptr && SDL_GetTicks() < until) {
        (void)pollBuild(launcher.build, buildSceneOf(launcher)); // the last look's answer
    }
    launcher.build.nextPoll = 0;
    (void)pollBuild(launcher.build, buildSceneOf(launcher));
    if (launcher.build.logLine.find("Linking the runner") == std::string::npos) {
        state.SkipWithError("progress line does not show the log's last line");
    }
    killAndReap(launcher.build.process);
    launcher.build.process = nullptr;
}
BENCHMARK(BM_BuildRefresh)->Arg(1 << 10)->Arg(int64_t{1} << 30)->Unit(benchmark::kMicrosecond);

void BM_PollsIdle(benchmark::State& state)
{
    Launcher launcher;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pollUpdate(launcher.update));
        benchmark::DoNotOptimize(pollBuild(launcher.build, buildSceneOf(launcher)));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PollsIdle);

void startBothChildren(Launcher& launcher)
{
    launcher.gameRoot = benchRoot("log-1024");
    ensureLog(launcher.gameRoot, 1024);
    launcher.build.process = startSleeper();
    launcher.build.startedAt = SDL_GetTicks();
    launcher.update.process = startChattyUpdate();
    launcher.hasVersionFile = true;
}

void stopBothChildren(Launcher& launcher)
{
    stopUpdate(launcher.update);
    killAndReap(launcher.build.process);
    launcher.build.process = nullptr;
}

// Real frame timing: the build refreshes every 500 ms, the update pipe is
// drained every frame.
void BM_PollsWhileChildrenRun(benchmark::State& state)
{
    Launcher launcher;
    startBothChildren(launcher);
    for (auto _ : state) {
        benchmark::DoNotOptimize(pollUpdate(launcher.update));
        benchmark::DoNotOptimize(pollBuild(launcher.build, buildSceneOf(launcher)));
        benchmark::ClobberMemory();
    }
    if (launcher.update.process == nullptr || launcher.build.process == nullptr) {
        state.SkipWithError("a child ended during the run");
    }
    stopBothChildren(launcher);
}
BENCHMARK(BM_PollsWhileChildrenRun);

// Whole frames of the real loop on the offscreen driver.
struct OffscreenRun {
    Launcher launcher;
    Session session;
    bool started = false;
    OffscreenRun()
    {
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
        useLargeBenchDesktop();
        started = startLauncher(launcher, session, benchRoot("frame"));
    }
    ~OffscreenRun()
    {
        if (started) {
            finishLauncher(launcher, session);
        }
    }
};

void BM_Frame(benchmark::State& state)
{
    OffscreenRun run;
    if (!run.started) {
        state.SkipWithError("the offscreen launcher did not start");
        return;
    }
    const bool withChildren = state.range(0) != 0;
    if (withChildren) {
        stopUpdate(run.launcher.update); // a start-up check, if one began
        startBothChildren(run.launcher);
    }
    for (auto _ : state) {
        runFrame(run.launcher, run.session.loop);
    }
    if (withChildren) {
        stopBothChildren(run.launcher);
    }
}
BENCHMARK(BM_Frame)->ArgName("children")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
