// CPU and wake-ups of the frame loop while nobody can see the window, and
// while a still window is seen, each with a game controller open (as on a
// handheld, where one always is) against with none, in one run. The whole
// loop runs (runMainLoop) for a few seconds each way; a counting task poll
// ends it.
//
// Reported per second of real time: CPU of the whole process (user plus
// system, as a percentage of one core), the main thread's voluntary
// context switches (each sleep or wait that blocks is one: the wake-ups)
// and the loop's frames (turns). Goal: at most 2% of a core, and no more
// than a few dozen wake-ups a second, with the controller open, hidden or
// still.
//
// The video driver decides how SDL waits: x11 (run it in Xvfb, or on a
// desktop) blocks on the display connection like a real session, which is
// what the figures are for; offscreen has no way to block and polls. With
// DISPLAY set the bench uses x11, else offscreen (and says so).
//   bench/hidden_pad_wait [--seconds=N]   e.g. under xvfb-run
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/loop.h"
#include "app/selection.h"
#include "app/startup.h"
#include "core/launcher.h"
#include "large_desktop.h"
#include "tasks/build.h"

namespace fs = std::filesystem;

namespace {

Launcher gLauncher;
Session gSession;
double gSeconds = 5;
uint64_t gEndNs = 0;
double gCpuNoPad = 0;
double gCpuPad = 0;
double gCpuStillNoPad = 0;
double gCpuStillPad = 0;

TaskReport timedPollBuild(Launcher& launcher)
{
    if (gEndNs != 0 && SDL_GetTicksNS() >= gEndNs) {
        gEndNs = 0;
        SDL_Event quit;
        SDL_zero(quit);
        quit.type = SDL_EVENT_QUIT;
        SDL_PushEvent(&quit);
    }
    return pollBuild(launcher.build, buildSceneOf(launcher));
}

int gFrames = 0;
TaskReport countedPollUpdate(Launcher& launcher)
{
    ++gFrames;
    return pollUpdate(launcher.update);
}

double cpuSeconds(const rusage& r)
{
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Runs the loop for gSeconds on the hidden window, or on the shown one left
// still (past the first frames of a shown window); fills the counters and
// returns the CPU share of one core.
double runLoop(benchmark::State& state, bool hidden)
{
    if (hidden) {
        SDL_HideWindow(gLauncher.window);
    } else {
        SDL_ShowWindow(gLauncher.window);
    }
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    gLauncher.screen.settlingFrames = 0;
    gSession.loop.exitCode = -1;
    gFrames = 0;
    rusage selfBefore{};
    rusage threadBefore{};
    getrusage(RUSAGE_SELF, &selfBefore);
    getrusage(RUSAGE_THREAD, &threadBefore);
    const uint64_t start = SDL_GetTicksNS();
    gEndNs = start + static_cast<uint64_t>(gSeconds * 1e9);
    runMainLoop(gLauncher, gSession.loop);
    const double wall = static_cast<double>(SDL_GetTicksNS() - start) / 1e9;
    rusage selfAfter{};
    rusage threadAfter{};
    getrusage(RUSAGE_SELF, &selfAfter);
    getrusage(RUSAGE_THREAD, &threadAfter);
    const double cpu = (cpuSeconds(selfAfter) - cpuSeconds(selfBefore)) / wall;
    state.counters["cpu_pct_of_core"] = cpu * 100;
    state.counters["wakeups_per_s"] =
        static_cast<double>(threadAfter.ru_nvcsw - threadBefore.ru_nvcsw) / wall;
    state.counters["frames_per_s"] = gFrames / wall;
    return cpu;
}

void hiddenWithoutController(benchmark::State& state)
{
    for (auto _ : state) {
        gCpuNoPad = runLoop(state, true);
    }
}
BENCHMARK(hiddenWithoutController)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void stillWithoutController(benchmark::State& state)
{
    for (auto _ : state) {
        gCpuStillNoPad = runLoop(state, false);
    }
}
BENCHMARK(stillWithoutController)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Attaches the virtual controller and has the launcher open it; 0 when it
// was not opened.
SDL_JoystickID attachBenchPad()
{
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.vendor_id = 0x28de; // a handheld's built-in controller
    desc.product_id = 0x1205;
    desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
    desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
    desc.name = "Bench Pad";
    const SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
    // The launcher opens it as a gamepad when it hears of it, in a frame.
    gSession.loop.exitCode = -1;
    for (int i = 0; i < 10 && SDL_GetGamepadFromID(id) == nullptr; ++i) {
        runFrame(gLauncher, gSession.loop);
    }
    return id != 0 && SDL_GetGamepadFromID(id) != nullptr ? id : 0;
}

void detachBenchPad(SDL_JoystickID id)
{
    SDL_CloseGamepad(SDL_GetGamepadFromID(id));
    SDL_DetachVirtualJoystick(id);
}

void hiddenWithController(benchmark::State& state)
{
    const SDL_JoystickID id = attachBenchPad();
    if (id == 0) {
        state.SkipWithError("the virtual controller was not opened");
        return;
    }
    for (auto _ : state) {
        gCpuPad = runLoop(state, true);
    }
    detachBenchPad(id);
}
BENCHMARK(hiddenWithController)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void stillWithController(benchmark::State& state)
{
    const SDL_JoystickID id = attachBenchPad();
    if (id == 0) {
        state.SkipWithError("the virtual controller was not opened");
        return;
    }
    for (auto _ : state) {
        gCpuStillPad = runLoop(state, false);
    }
    detachBenchPad(id);
}
BENCHMARK(stillWithController)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0) {
            gSeconds = std::atof(argv[i] + 10);
        }
    }
    benchmark::Initialize(&argc, argv);
    const bool x11 = SDL_getenv("DISPLAY") != nullptr;
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, x11 ? "x11" : "offscreen");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    std::printf("video driver: %s%s\n", x11 ? "x11" : "offscreen",
                x11 ? "" : " (no DISPLAY: SDL polls while waiting; run under xvfb-run)");
    std::string scratch = (fs::temp_directory_path() / "launcher-bench-XXXXXX").string();
    if (mkdtemp(scratch.data()) == nullptr) {
        return 1;
    }
    const std::string root = scratch + "/root";
    fs::create_directories(root + "/private");
    fs::create_directories(scratch + "/home");
    std::ofstream(root + "/private/launcher.json") << "{\"checkUpdates\": false}\n";
    SDL_setenv_unsafe("HOME", (scratch + "/home").c_str(), 1);
    SDL_unsetenv_unsafe("XDG_CONFIG_HOME");
    useLargeBenchDesktop();
    if (!startLauncher(gLauncher, gSession, root)) {
        return 1;
    }
    gSession.loop.steps.pollBuild = timedPollBuild;
    gSession.loop.steps.pollUpdate = countedPollUpdate;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("hidden CPU: no controller %.2f%% of a core, controller open %.2f%%\n",
                gCpuNoPad * 100, gCpuPad * 100);
    std::printf("still window CPU: no controller %.2f%% of a core, controller open %.2f%%\n",
                gCpuStillNoPad * 100, gCpuStillPad * 100);
    finishLauncher(gLauncher, gSession);
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return 0;
}
