// What disc images are, read by the disc reader: one image identified
// (warm, a small image and an 8 GB sparse whole-disc dump; goal under
// 5 ms), 500 found images tagged on the reading thread (goal under 1 s on
// a local disk), the same with the disc check's kept answers looked up
// (none kept, and as many kept as the kept file holds), and the picker's
// frames while those tags arrive against
// its idle frames (goal: the longest at most 1.5 times the longest idle
// one). The images are written by the image writer into a scratch home.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/disc_choice.h"
#include "app/startup.h"
#include "core/launcher.h"
#include "disc_image.h"
#include "large_desktop.h"
#include "screens/disc_tags.h"
#include "tasks/disc_check.h"
#include "tasks/disc_check_job.h"
#include "tasks/disc_check_keep.h"
#include "tasks/disc_identity.h"
#include "tasks/disc_manifest.h"
#include "tasks/disc_reads.h"

namespace fs = std::filesystem;

namespace {

constexpr int kImages = 500;

Launcher gLauncher;
Session gSession;
std::string gScratch;
std::vector<std::string> gImages;
double gLongestIdleMs = 0;
double gLongestTaggingMs = 0;

std::string makeTemp()
{
    std::string pattern = (fs::temp_directory_path() / "launcher-bench-XXXXXX").string();
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

bool writeImage(const std::string& path, const DiscImagePlan& plan)
{
    std::string error;
    if (!writeDiscImage(path, plan, error)) {
        std::fprintf(stderr, "disc_tags: %s\n", error.c_str());
        return false;
    }
    return true;
}

// 500 images in the download folder: Disc 1, Disc 2 and cut-off ones.
bool makeImages(const std::string& home);

// A game root with the manifest of the images' two releases and, when
// `keep`, the answers of as many of them as the kept file holds.
bool makeKeptRoot(const std::string& root, bool keep)
{
    fs::create_directories(fs::path(root) / "tools");
    fs::create_directories(fs::path(root) / "private");
    DiscManifest manifest;
    for (const size_t i : {size_t(1), size_t(2)}) { // a Disc 2 and a Disc 1, whole
        const DiscReleaseScan scan = scanDiscRelease(gImages[i], "disc " + std::to_string(i));
        if (scan.problem != DiscCheckProblem::none) {
            std::fprintf(stderr, "disc_tags: cannot scan %s\n", gImages[i].c_str());
            return false;
        }
        manifest.releases.push_back(scan.release);
    }
    const std::string manifestPath = root + "/" + kDiscManifestFile;
    std::FILE* file = std::fopen(manifestPath.c_str(), "w");
    if (file == nullptr) {
        return false;
    }
    std::fputs(formatDiscManifest(manifest).c_str(), file);
    std::fclose(file);
    const DiscManifestLoad load = loadDiscManifest(manifestPath);
    const std::atomic<bool> stop{false};
    for (size_t i = 0; keep && i < kKeptDiscChecks; ++i) {
        checkDiscKept(gImages[i], load, root + "/" + kKeptDiscChecksFile, stop);
    }
    return true;
}

bool makeImages(const std::string& home)
{
    const fs::path downloads = fs::path(home) / "Downloads";
    fs::create_directories(downloads);
    for (int i = 0; i < kImages; ++i) {
        DiscImagePlan plan;
        plan.discNumber = uint8_t(1 + i % 2);
        if (i % 7 == 0) {
            plan.size = 34 * 2048 + 10;
        }
        const std::string path = (downloads / ("disc" + std::to_string(i) + ".iso")).string();
        if (!writeImage(path, plan)) {
            return false;
        }
        gImages.push_back(path);
    }
    return true;
}

void identifyOneImage(benchmark::State& state, const std::string& path)
{
    DiscKind kind = DiscKind::unreadable;
    for (auto _ : state) {
        kind = identifyDiscFile(path).kind;
        benchmark::DoNotOptimize(kind);
    }
    state.counters["xbox"] = kind == DiscKind::xbox ? 1 : 0;
}

void identifySmallImage(benchmark::State& state)
{
    identifyOneImage(state, gImages[1]);
}
BENCHMARK(identifySmallImage)->Unit(benchmark::kMicrosecond);

void identifyEightGigabyteDump(benchmark::State& state)
{
    identifyOneImage(state, gScratch + "/dump.iso");
}
BENCHMARK(identifyEightGigabyteDump)->Unit(benchmark::kMicrosecond);

// One iteration: every image read on the reading thread, from the start
// to the last answer taken on this thread.
void tagFiveHundredImages(benchmark::State& state)
{
    size_t taken = 0;
    for (auto _ : state) {
        std::shared_ptr<DiscRead> read = startDiscRead(gImages);
        std::vector<DiscReadResult> results;
        while (!takeDiscReads(*read, results)) {
            SDL_Delay(1);
        }
        abandonDiscRead(read);
        taken = results.size();
    }
    state.counters["images"] = static_cast<double>(taken);
}
BENCHMARK(tagFiveHundredImages)->Iterations(10)->Unit(benchmark::kMillisecond);

// The game root whose disc check kept answers for the first images (as
// many as the kept file holds), and one with a manifest but nothing kept.
std::string gKeptRoot;
std::string gUnkeptRoot;

double tagAllMs(const std::string& gameRoot, size_t* keptTags = nullptr)
{
    const auto start = std::chrono::steady_clock::now();
    std::shared_ptr<DiscRead> read = startDiscRead(gImages, gameRoot);
    std::vector<DiscReadResult> results;
    while (!takeDiscReads(*read, results)) {
        SDL_Delay(1);
    }
    abandonDiscRead(read);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (keptTags != nullptr) {
        *keptTags = static_cast<size_t>(std::count_if(
            results.begin(), results.end(), [](auto& r) { return r.kept != KeptCheck::none; }));
    }
    return ms;
}

// One iteration: the 500 images tagged three ways, in turn, so that the
// machine's load falls on each alike: without a game root (no lookup),
// with a game root that kept nothing, and with one that kept answers.
void tagFiveHundredWithKeptChecks(benchmark::State& state)
{
    double plain = 0;
    double unkept = 0;
    double kept = 0;
    size_t keptTags = 0;
    for (auto _ : state) {
        plain += tagAllMs("");
        unkept += tagAllMs(gUnkeptRoot);
        kept += tagAllMs(gKeptRoot, &keptTags);
    }
    state.counters["kept_tags"] = static_cast<double>(keptTags);
    const double n = static_cast<double>(state.iterations());
    state.counters["no_lookup_ms"] = plain / n;
    state.counters["nothing_kept_ms"] = unkept / n;
    state.counters["kept_ms"] = kept / n;
    state.counters["kept_ratio"] = plain > 0 ? kept / plain : 0;
}
BENCHMARK(tagFiveHundredWithKeptChecks)->Iterations(20)->Unit(benchmark::kMillisecond);

// One iteration: the found list's tag column measured over 500 tagged
// rows, as each painted picker frame does.
void tagColumnOfFiveHundredRows(benchmark::State& state)
{
    std::vector<DiscEntry> rows(kImages);
    for (size_t i = 0; i < rows.size(); ++i) {
        DiscIdentity identity;
        identity.kind = i % 7 == 0 ? DiscKind::cutOff : DiscKind::xbox;
        identity.discNumber = uint8_t(1 + i % 2);
        rows[i].identity = identity;
        rows[i].kept = i < kKeptDiscChecks ? KeptCheck::verified : KeptCheck::none;
    }
    size_t cells = 0;
    for (auto _ : state) {
        cells = widestDiscTagCells(rows, kEnglish);
        benchmark::DoNotOptimize(cells);
    }
    state.counters["cells"] = static_cast<double>(cells);
}
BENCHMARK(tagColumnOfFiveHundredRows)->Unit(benchmark::kMicrosecond);

double frameMs()
{
    const auto start = std::chrono::steady_clock::now();
    runFrame(gLauncher, gSession.loop);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

bool allTagged()
{
    const std::vector<DiscEntry>& rows = gLauncher.picker.found;
    return rows.size() >= size_t(kImages) &&
           std::all_of(rows.begin(), rows.end(),
                       [](const DiscEntry& e) { return e.identity.has_value(); });
}

// The tags forgotten, so that the next frames read every image again.
void forgetTags()
{
    abandonDiscReads(gLauncher);
    gLauncher.discTags = DiscTags{};
    for (DiscEntry& entry : gLauncher.picker.found) {
        entry.identity.reset();
    }
}

void openAndTagAll()
{
    openDiscPicker(gLauncher);
    while (!gLauncher.picker.foundDone || !allTagged()) {
        runFrame(gLauncher, gSession.loop);
    }
}

// One iteration: one frame of the open picker with every row tagged.
void idlePickerFrame(benchmark::State& state)
{
    openAndTagAll();
    double longest = 0;
    for (auto _ : state) {
        longest = std::max(longest, frameMs());
    }
    gLongestIdleMs = std::max(gLongestIdleMs, longest);
    state.counters["longest_ms"] = longest;
    closeDiscPicker(gLauncher);
}
BENCHMARK(idlePickerFrame)->Iterations(200);

// One iteration: the tags are forgotten and frames run until every row
// has its tag again.
void framesWhileTagging(benchmark::State& state)
{
    openAndTagAll();
    double longest = 0;
    double frames = 0;
    double total = 0;
    for (auto _ : state) {
        forgetTags();
        while (!allTagged()) {
            const double ms = frameMs();
            longest = std::max(longest, ms);
            total += ms;
            ++frames;
        }
    }
    closeDiscPicker(gLauncher);
    gLongestTaggingMs = std::max(gLongestTaggingMs, longest);
    state.counters["longest_ms"] = longest;
    state.counters["mean_frame_ms"] = frames > 0 ? total / frames : 0;
    state.counters["frames_per_tagging"] = frames / static_cast<double>(state.iterations());
}
BENCHMARK(framesWhileTagging)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    gScratch = makeTemp();
    if (gScratch.empty()) {
        return 1;
    }
    const std::string home = gScratch + "/home";
    DiscImagePlan dump;
    dump.partitionOffset = 0x18300000;
    dump.size = 8ull << 30;
    if (!makeImages(home) || !writeImage(gScratch + "/dump.iso", dump)) {
        return 1;
    }
    gKeptRoot = gScratch + "/kept-root";
    gUnkeptRoot = gScratch + "/unkept-root";
    if (!makeKeptRoot(gKeptRoot, true) || !makeKeptRoot(gUnkeptRoot, false)) {
        return 1;
    }
    fs::create_directories(gScratch + "/root/private");
    std::FILE* settings = std::fopen((gScratch + "/root/private/launcher.json").c_str(), "w");
    if (settings != nullptr) {
        std::fputs("{\"checkUpdates\": false}\n", settings);
        std::fclose(settings);
    }
    SDL_setenv_unsafe("HOME", home.c_str(), 1);
    SDL_unsetenv_unsafe("XDG_CONFIG_HOME");
    useLargeBenchDesktop();
    if (!startLauncher(gLauncher, gSession, gScratch + "/root")) {
        return 1;
    }
    // Measure the frame's work, not the wait for a vertical blank.
    SDL_SetRenderVSync(gLauncher.renderer, 0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gLongestIdleMs > 0) {
        std::printf("longest frame: idle %.3f ms, while tagging %.3f ms, ratio %.2f\n",
                    gLongestIdleMs, gLongestTaggingMs, gLongestTaggingMs / gLongestIdleMs);
    }
    finishLauncher(gLauncher, gSession);
    std::error_code ignored;
    fs::remove_all(gScratch, ignored);
    return 0;
}
