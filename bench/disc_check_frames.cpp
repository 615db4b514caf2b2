// Frames while the disc check reads the stored disc, against idle frames of
// the same screen once it has answered: the longest of each (goal: the
// checking one within 1.2 times the idle one) and the presents a second
// the check's progress causes (goal: at most 2). Idle frames are measured
// twice: still ones, which present nothing, and ones whose status line
// changes each frame, which paint and present as a progress step does.
// The image is 16 GiB of files of zeros (sparse: read at the page cache's
// speed, a few seconds);
// rounds alternate, each check starting afresh (its kept answer removed).
// The first round also holds the window's first frames, which present
// anyway: the summary counts the rounds after it.
// Offscreen software renderer, no vertical sync: the frame loop turns as
// fast as it can, so every frame's work is measured.
#include <SDL3/SDL.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/disc_check_task.h"
#include "app/startup.h"
#include "core/launcher.h"
#include "disc_image.h"
#include "large_desktop.h"
#include "tasks/disc_check.h"
#include "tasks/disc_check_job.h"
#include "tasks/disc_check_keep.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 4;

struct Frames {
    double longestMs = 0;
    double totalMs = 0;
    uint64_t frames = 0;
    uint64_t presents = 0;
    double seconds = 0;
};

double frameMs(Launcher& l, Session& s)
{
    const auto start = std::chrono::steady_clock::now();
    runFrame(l, s.loop);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Frames until `done`, or `count` of them.
template <typename Done> Frames runFrames(Launcher& l, Session& s, Done done, uint64_t count)
{
    Frames f;
    const uint64_t presentsBefore = s.loop.presents;
    const auto start = std::chrono::steady_clock::now();
    while (!done() && (count == 0 || f.frames < count)) {
        const double ms = frameMs(l, s);
        f.longestMs = std::max(f.longestMs, ms);
        f.totalMs += ms;
        ++f.frames;
    }
    f.presents = s.loop.presents - presentsBefore;
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return f;
}

} // namespace

int main()
{
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    std::string pattern = (fs::temp_directory_path() / "launcher-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return 1;
    }
    const std::string root = pattern;
    fs::create_directories(root + "/private");
    fs::create_directories(root + "/tools");
    DiscImagePlan plan;
    for (int i = 0; i < 16; ++i) {
        plan.files.push_back({"part" + std::to_string(i) + ".bin", (1u << 30) - 1, 0, 0});
    }
    const std::string image = root + "/disc2.iso";
    std::string error;
    if (!writeDiscImage(image, plan, error)) {
        std::fprintf(stderr, "cannot write the image: %s\n", error.c_str());
        return 1;
    }
    const DiscReleaseScan scan = scanDiscRelease(image, "bench");
    std::ofstream(root + "/" + kDiscManifestFile) << formatDiscManifest({{scan.release}});
    std::ofstream(root + "/private/launcher.json")
        << "{\"checkUpdates\": false, \"game_source\": \"" << image << "\"}\n";
    useLargeBenchDesktop();
    Launcher l;
    Session s;
    if (!startLauncher(l, s, root)) {
        return 1;
    }
    SDL_SetRenderVSync(l.renderer, 0);
    // The first frames present whatever they hold; the stored disc is read.
    runFrames(
        l, s, [&] { return l.discCheck != nullptr; }, 0);

    double longestChecking = 0;
    double longestIdle = 0;
    double longestPainted = 0;
    for (int round = 0; round < kRounds; ++round) {
        if (round > 0) {
            // A new check, not the last one carried on: the same disc
            // chosen again keeps the answer it has.
            fs::remove(root + "/" + kKeptDiscChecksFile);
            stopDiscCheck(l);
            l.discCheck.reset();
            startDiscCheck(l);
        }
        const Frames checking = runFrames(
            l, s, [&] { return l.discCheck->outcome.has_value(); }, 0);
        // Settled on the answer, then as many idle frames as the check had.
        runFrames(
            l, s, [] { return false; }, 100);
        const Frames idle = runFrames(
            l, s, [] { return false; }, checking.frames);
        // A status line that changes every frame: each one paints and presents.
        uint64_t turn = 0;
        const Frames painted = runFrames(
            l, s,
            [&] {
                l.statusMessage =
                    plainMessage(++turn % 2 == 0 ? "Painted idle frame" : "Painted idle frames");
                return false;
            },
            200);
        l.statusMessage = {};
        std::printf("round %d: checking %.2f s, %llu frames, longest %.3f ms, mean %.4f ms, "
                    "%.2f presents/s (%.2f from its progress); idle longest %.3f ms, mean %.4f ms, "
                    "%llu presents; "
                    "painted idle longest %.3f ms, mean %.3f ms\n",
                    round, checking.seconds, (unsigned long long)checking.frames,
                    checking.longestMs, checking.totalMs / double(checking.frames),
                    double(checking.presents) / checking.seconds,
                    // The sentence as it starts and the answer are not progress.
                    double(checking.presents > 2 ? checking.presents - 2 : 0) / checking.seconds,
                    idle.longestMs, idle.totalMs / double(idle.frames),
                    (unsigned long long)idle.presents, painted.longestMs,
                    painted.totalMs / double(painted.frames));
        if (round == 0) {
            continue;
        }
        longestPainted = std::max(longestPainted, painted.longestMs);
        longestChecking = std::max(longestChecking, checking.longestMs);
        longestIdle = std::max(longestIdle, idle.longestMs);
    }
    std::printf("longest frame after the first round: checking %.3f ms; still idle %.3f ms (ratio "
                "%.2f), painted idle "
                "%.3f ms (ratio %.2f)\n",
                longestChecking, longestIdle, longestChecking / longestIdle, longestPainted,
                longestChecking / longestPainted);
    finishLauncher(l, s);
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
