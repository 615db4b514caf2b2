// The longest frame while the disc picker waits on a place that never
// answers (a FUSE mount whose server never reads, under /media/x), and the
// longest frame while a build is being stopped (its process group ignores
// SIGTERM, so the stop runs its whole grace), each against the longest
// frame of the same screen idle. Goal: both at most 1.5 times idle. All in
// one run (offscreen software renderer, no vertical sync); the hung mount
// needs root and /dev/fuse, and lives in a mount namespace of this process
// only.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/disc_choice.h"
#include "app/selection.h"
#include "app/startup.h"
#include "core/launcher.h"
#include "large_desktop.h"
#include "screens/picker.h"
#include "tasks/build.h"

namespace fs = std::filesystem;

namespace {

Launcher gLauncher;
Session gSession;
double gIdlePickerMs = 0;
double gHungPickerMs = 0;
double gIdleBuildMs = 0;
double gStoppingBuildMs = 0;
bool gHung = false;

double frameMs()
{
    const auto start = std::chrono::steady_clock::now();
    runFrame(gLauncher, gSession.loop);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Frames for `ms` of real time; the longest one.
double longestFrameFor(uint64_t ms)
{
    double longest = 0;
    const uint64_t until = SDL_GetTicks() + ms;
    while (SDL_GetTicks() < until) {
        longest = std::max(longest, frameMs());
    }
    return longest;
}

// A private /media holding x, a FUSE mount that never answers. The FUSE
// descriptor stays open for the life of the process.
bool mountHungPlace()
{
    if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/media", "tmpfs", 0, "mode=0755") != 0 || mkdir("/media/x", 0755) != 0) {
        return false;
    }
    const int fd = open("/dev/fuse", O_RDWR);
    const std::string options = "fd=" + std::to_string(fd) + ",rootmode=40000,user_id=0,group_id=0";
    return fd >= 0 && mount("hung", "/media/x", "fuse", 0, options.c_str()) == 0;
}

// The picker open on its found images, nothing hanging: idle frames.
void idlePicker(benchmark::State& state)
{
    for (auto _ : state) {
        openDiscPicker(gLauncher);
        while (!gLauncher.picker.foundDone) {
            runFrame(gLauncher, gSession.loop);
        }
        gIdlePickerMs = std::max(gIdlePickerMs, longestFrameFor(3000));
        closeDiscPicker(gLauncher);
    }
    state.counters["longest_ms"] = gIdlePickerMs;
}
BENCHMARK(idlePicker)->Iterations(1)->Unit(benchmark::kMillisecond);

// The picker opened while /media/x hangs: its first 3 seconds, in which the
// place is asked, waited for, and shown as not answering.
void pickerWhileAPlaceHangs(benchmark::State& state)
{
    if (!gHung) {
        state.SkipWithError("no hung mount (needs root and /dev/fuse)");
        return;
    }
    for (auto _ : state) {
        openDiscPicker(gLauncher);
        gHungPickerMs = std::max(gHungPickerMs, longestFrameFor(3000));
        closeDiscPicker(gLauncher);
    }
    state.counters["longest_ms"] = gHungPickerMs;
}
BENCHMARK(pickerWhileAPlaceHangs)->Iterations(1)->Unit(benchmark::kMillisecond);

// The Game tab with a build running, then the same while it is stopped.
void buildRunningThenStopping(benchmark::State& state)
{
    for (auto _ : state) {
        showTaskReport(gLauncher, startBuild(gLauncher));
        if (gLauncher.buildProcess == nullptr) {
            state.SkipWithError("the build did not start");
            return;
        }
        gIdleBuildMs = std::max(gIdleBuildMs, longestFrameFor(1500));
        showTaskReport(gLauncher, cancelBuild(gLauncher));
        gStoppingBuildMs = std::max(gStoppingBuildMs, longestFrameFor(1500));
    }
    state.counters["longest_running_ms"] = gIdleBuildMs;
    state.counters["longest_stopping_ms"] = gStoppingBuildMs;
}
BENCHMARK(buildRunningThenStopping)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    std::string scratch = (fs::temp_directory_path() / "launcher-bench-XXXXXX").string();
    if (mkdtemp(scratch.data()) == nullptr) {
        return 1;
    }
    const std::string root = scratch + "/root";
    fs::create_directories(root + "/private");
    fs::create_directories(scratch + "/home/Downloads");
    std::ofstream(scratch + "/home/Downloads/disc2.iso") << "x";
    std::ofstream(root + "/private/launcher.json") << "{\"checkUpdates\": false}\n";
    // A build whose processes ignore SIGTERM: the stop runs its whole grace.
    std::ofstream(root + "/build_game.sh") << "#!/bin/sh\ntrap '' TERM\nsh -c 'trap \"\" TERM; "
                                              "exec sleep 60' &\nwhile :; do sleep 1; done\n";
    fs::permissions(root + "/build_game.sh", fs::perms::owner_all);
    SDL_setenv_unsafe("HOME", (scratch + "/home").c_str(), 1);
    SDL_unsetenv_unsafe("XDG_CONFIG_HOME");
    gHung = mountHungPlace();
    useLargeBenchDesktop();
    if (!startLauncher(gLauncher, gSession, root)) {
        return 1;
    }
    gLauncher.isoPath = scratch + "/home/Downloads/disc2.iso";
    SDL_SetRenderVSync(gLauncher.renderer, 0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gIdlePickerMs > 0 && gHungPickerMs > 0) {
        std::printf("longest picker frame: idle %.3f ms, a place hanging %.3f ms, ratio %.2f\n",
                    gIdlePickerMs, gHungPickerMs, gHungPickerMs / gIdlePickerMs);
    }
    if (gIdleBuildMs > 0) {
        std::printf("longest build frame: running %.3f ms, stopping %.3f ms, ratio %.2f\n",
                    gIdleBuildMs, gStoppingBuildMs, gStoppingBuildMs / gIdleBuildMs);
    }
    finishLauncher(gLauncher, gSession);
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return 0;
}
