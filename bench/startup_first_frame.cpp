// Time from process start to the first presented frame: the launcher's own
// start-up (settings, SDL, window, pictures, catalogue, the start-up update
// check) and one frame of the real loop, against the floor of a minimal SDL
// program that opens the same window and presents one frame. Each
// iteration spawns a fresh process of this program in one of the two child
// modes and waits for the byte it writes right after its first present.
//
// Run from the build directory: bench/startup_first_frame. `--child
// minimal-idle` is the idle floor of bench/idle_cpu.py; `--child
// first-frame ROOT` starts the launcher on ROOT, prints its peak memory at
// the first present and ends there (bench/language_cost.py). The launcher
// child starts on a copy of the demo game root. SDL picks its video driver
// as usual (set SDL_VIDEO_DRIVER=offscreen without a display).
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/loop.h"
#include "app/startup.h"
#include "core/launcher.h"
#include "large_desktop.h"

extern char** environ;

namespace {

std::string gSelf;
std::string gDemoRoot;

void tellParent()
{
    const char* fd = std::getenv("FIRST_FRAME_FD");
    if (fd != nullptr) {
        const char byte = 1;
        (void)!write(std::atoi(fd), &byte, 1);
    }
}

// The floor: the same window, cleared and presented. With `idle` it goes on
// presenting a cleared frame, paced like the launcher's loop, until it is
// asked to quit (SIGTERM arrives as a quit event): the idle CPU floor that
// bench/idle_cpu.py sets the launcher beside.
int runMinimalChild(bool idle)
{
    if (!SDL_Init(SDL_INIT_VIDEO)) {
        return 1;
    }
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    if (!SDL_CreateWindowAndRenderer("Valdremoscrix 2 Zenthora", 1280, 800, SDL_WINDOW_RESIZABLE,
                                     &window, &renderer)) {
        return 1;
    }
    LoopState loop;
    if (idle) {
        initFramePacing(loop, window, renderer, SDL_SetRenderVSync(renderer, 1));
    }
    SDL_SetRenderDrawColor(renderer, 16, 13, 12, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    tellParent();
    while (idle && loop.exitCode == -1) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_EVENT_QUIT) {
                loop.exitCode = 1;
            }
        }
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
        paceFrame(loop);
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

// Prints the peak resident set so far, as /proc/self/status has it.
void printPeakMemory()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            std::printf("%s\n", line.c_str());
        }
    }
    std::fflush(stdout);
}

// With `untilFirstFrame` the process ends right after its first present,
// printing its peak memory: under callgrind its count of instructions is
// then the whole start to the first frame (bench/language_cost.py).
int runLauncherChild(const char* root, bool untilFirstFrame)
{
    Launcher launcher;
    Session session;
    useLargeBenchDesktop();
    if (!startLauncher(launcher, session, root)) {
        return 1;
    }
    runFrame(launcher, session.loop); // events, polls, and the first present
    if (untilFirstFrame) {
        printPeakMemory();
        std::_Exit(0);
    }
    tellParent();
    session.loop.exitCode = 1;
    return finishLauncher(launcher, session) == 1 ? 0 : 1;
}

// Spawns this program as `mode` and returns once its first frame is up.
void spawnAndWaitForFirstFrame(benchmark::State& state, const char* mode)
{
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        const std::string fdVar = "FIRST_FRAME_FD=" + std::to_string(fds[1]);
        std::vector<char*> env;
        for (char** e = environ; *e != nullptr; ++e) {
            env.push_back(*e);
        }
        env.push_back(const_cast<char*>(fdVar.c_str()));
        env.push_back(nullptr);
        const char* argv[] = {gSelf.c_str(), "--child", mode, gDemoRoot.c_str(), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, gSelf.c_str(), nullptr, nullptr, const_cast<char**>(argv),
                        env.data()) != 0) {
            state.SkipWithError("spawn failed");
            return;
        }
        close(fds[1]);
        char byte = 0;
        const bool framed = read(fds[0], &byte, 1) == 1;
        state.PauseTiming(); // the child's shutdown is not part of the figure
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!framed || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the child did not present a frame");
            return;
        }
        state.ResumeTiming();
    }
}

void MinimalSdlFirstFrame(benchmark::State& state)
{
    spawnAndWaitForFirstFrame(state, "minimal");
}

void LauncherFirstFrame(benchmark::State& state)
{
    spawnAndWaitForFirstFrame(state, "launcher");
}

BENCHMARK(MinimalSdlFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(LauncherFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// A scratch copy of the demo game root, so the run never touches the repo.
std::string copyDemoRoot()
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / "launcher-startup-bench";
    std::error_code ignored;
    fs::remove_all(root, ignored);
    fs::copy(LAUNCHER_DEMO_DIR, root, fs::copy_options::recursive, ignored);
    return root.string();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        if (std::strcmp(argv[2], "minimal") == 0 || std::strcmp(argv[2], "minimal-idle") == 0) {
            return runMinimalChild(std::strcmp(argv[2], "minimal-idle") == 0);
        }
        return runLauncherChild(argc > 3 ? argv[3] : ".", std::strcmp(argv[2], "first-frame") == 0);
    }
    gSelf = std::filesystem::canonical("/proc/self/exe").string();
    gDemoRoot = copyDemoRoot();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
