// The longest frame while the disc picker waits on a place that never
// answers (a FUSE mount whose server never reads, under /media/x), the
// longest frame while a build is being stopped (its process group ignores
// SIGTERM, so the stop runs its whole grace), and the longest frames while
// the game folder itself stops answering (Build Game, the log viewer, the
// build's progress poll), each against the longest frame of the same
// screen idle. Goal: both at most 1.5 times idle. All in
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

#include "../tests/support/message_words.h"
#include "app/disc_choice.h"
#include "app/selection.h"
#include "app/startup.h"
#include "core/launcher.h"
#include "large_desktop.h"
#include "screens/log_viewer.h"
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
std::string gRoot;
int gSilentFolderFd = -1; // the FUSE descriptor of the silent game folder
// The game folder before and after it stopped answering.
double gAnsweringFolderMs = 0;
double gSilentPollMs = 0;
double gSilentLogMs = 0;
double gSilentBuildMs = 0;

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

// Puts a FUSE mount that never answers over the game root, in this
// process's private mount namespace (made by mountHungPlace).
bool silenceGameFolder()
{
    gSilentFolderFd = open("/dev/fuse", O_RDWR);
    const std::string options =
        "fd=" + std::to_string(gSilentFolderFd) + ",rootmode=40000,user_id=0,group_id=0";
    return gSilentFolderFd >= 0 && mount("hung", gRoot.c_str(), "fuse", 0, options.c_str()) == 0;
}

// Ends the silence: every request waiting on the mount fails once its
// descriptor is closed, and the mount goes.
void endGameFolderSilence()
{
    if (gSilentFolderFd >= 0) {
        close(gSilentFolderFd);
        umount2(gRoot.c_str(), MNT_DETACH);
        gSilentFolderFd = -1;
    }
}

// A Build Game press, and frames until the game folder has answered it.
bool startBuildByFrames()
{
    showTaskReport(gLauncher, startBuild(gLauncher.build, buildSceneOf(gLauncher)));
    const uint64_t until = SDL_GetTicks() + 5000;
    while (buildStartPending(gLauncher.build) && SDL_GetTicks() < until) {
        runFrame(gLauncher, gSession.loop);
    }
    return gLauncher.build.process != nullptr;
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
        if (!startBuildByFrames()) {
            state.SkipWithError("the build did not start");
            return;
        }
        gIdleBuildMs = std::max(gIdleBuildMs, longestFrameFor(1500));
        showTaskReport(gLauncher, cancelBuild(gLauncher.build));
        gStoppingBuildMs = std::max(gStoppingBuildMs, longestFrameFor(1500));
    }
    state.counters["longest_running_ms"] = gIdleBuildMs;
    state.counters["longest_stopping_ms"] = gStoppingBuildMs;
}
BENCHMARK(buildRunningThenStopping)->Iterations(1)->Unit(benchmark::kMillisecond);

// The game folder stops answering (a FUSE mount whose server never reads,
// put over the game root): the longest frame while a running build's
// progress is polled, while the log viewer is open on it, and after Build
// Game is pressed, each for 3 s (the 2 s in which the folder is waited
// for, and its report), against the same screens before the silence.
void gameFolderSilent(benchmark::State& state)
{
    if (!gHung) {
        state.SkipWithError("no hung mount (needs root and /dev/fuse)");
        return;
    }
    for (auto _ : state) {
        if (!startBuildByFrames()) {
            state.SkipWithError("the build did not start");
            return;
        }
        gAnsweringFolderMs = longestFrameFor(1500);
        openLogViewer(gLauncher);
        gAnsweringFolderMs = std::max(gAnsweringFolderMs, longestFrameFor(1500));
        closeLogViewer(gLauncher);
        if (!silenceGameFolder()) {
            state.SkipWithError("the game folder could not be silenced");
            return;
        }
        gSilentPollMs = longestFrameFor(3000);
        openLogViewer(gLauncher);
        gSilentLogMs = longestFrameFor(3000);
        closeLogViewer(gLauncher);
        showTaskReport(gLauncher, cancelBuild(gLauncher.build));
        (void)longestFrameFor(1000); // the stopped build's grace
        showTaskReport(gLauncher, startBuild(gLauncher.build, buildSceneOf(gLauncher)));
        gSilentBuildMs = longestFrameFor(3000);
        if (gLauncher.build.process != nullptr ||
            gLauncher.statusMessage != words(Message{MessageId::folderNotAnswering, {}})) {
            state.SkipWithError("the silent folder was not reported");
        }
    }
    state.counters["answering_ms"] = gAnsweringFolderMs;
    state.counters["silent_poll_ms"] = gSilentPollMs;
    state.counters["silent_log_ms"] = gSilentLogMs;
    state.counters["silent_build_ms"] = gSilentBuildMs;
}
BENCHMARK(gameFolderSilent)->Iterations(1)->Unit(benchmark::kMillisecond);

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
    gRoot = root;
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
    if (gAnsweringFolderMs > 0 && gSilentBuildMs > 0) {
        std::printf("longest frame beside a silent game folder: answering %.3f ms; silent: build "
                    "poll %.3f ms (ratio %.2f), log viewer %.3f ms (%.2f), Build Game %.3f ms "
                    "(%.2f)\n",
                    gAnsweringFolderMs, gSilentPollMs, gSilentPollMs / gAnsweringFolderMs,
                    gSilentLogMs, gSilentLogMs / gAnsweringFolderMs, gSilentBuildMs,
                    gSilentBuildMs / gAnsweringFolderMs);
    }
    // Quitting beside the silent folder: the save is given up in time.
    // (SDL's clock ends with SDL.)
    const auto quitStart = std::chrono::steady_clock::now();
    finishLauncher(gLauncher, gSession);
    if (gSilentFolderFd >= 0) {
        std::printf(
            "quitting beside the silent game folder took %.0f ms\n",
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - quitStart)
                .count());
    }
    endGameFolderSilence();
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return 0;
}
