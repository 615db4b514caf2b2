// The disc check against the plain tools, on a 2 GiB image of 200 files of
// random bytes, warm in the page cache: its time against `cat IMAGE >
// /dev/null` (goal at most 1.2x) and against `xxhsum -H2` over the same
// files (goal at most 0.8x), rounds alternating in one run; the memory it
// grows by (goal at most 16 MiB); and a kept result's lookup, one stat and
// one small file (goal under 1 ms). Run by hand; needs xxhsum (Debian's
// xxhash) and about 4.5 GiB of scratch space under $TMPDIR.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "disc_image.h"
#include "tasks/disc_check.h"
#include "tasks/disc_check_keep.h"
#include "tasks/disc_hash.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 200;
constexpr uint32_t kFileBytes = 10737418; // 200 of them: 2 GiB
constexpr int kRounds = 7;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double best(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field) && line[std::strlen(field)] == ':') {
            return std::atol(line.c_str() + std::strlen(field) + 1);
        }
    }
    return -1;
}

// CPU seconds, user and system, of this process or of its waited-for
// children: unlike the wall clock, not stretched by a busy machine.
double cpuSeconds(int who)
{
    rusage use{};
    getrusage(who, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// The machine's load over the last minute, from /proc/loadavg: the wall
// clock figures mean little on a busy machine.
std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string minute;
    in >> minute;
    return minute.empty() ? "?" : minute;
}

bool run(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

// The image's files as files of their own, for xxhsum.
bool extractFiles(const std::string& image, const DiscRelease& release, const std::string& dir,
                  std::string& list)
{
    const int in = open(image.c_str(), O_RDONLY | O_CLOEXEC);
    const DiscFile file{in};
    const DiscWalk walk = walkDisc({uint64_t(fs::file_size(image)), readDiscFileAt, &file});
    std::vector<uint8_t> bytes;
    for (const DiscFileExtent& f : walk.files) {
        bytes.resize(f.size);
        if (pread(in, bytes.data(), f.size, off_t(f.offset)) != ssize_t(f.size)) {
            close(in);
            return false;
        }
        const std::string out = dir + "/" + fs::path(f.path).filename().string();
        std::ofstream(out, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        list += " '" + out + "'";
    }
    close(in);
    return walk.files.size() == release.files.size();
}

} // namespace

int main()
{
    std::string pattern = (fs::temp_directory_path() / "disc-check-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("disc_check: scratch directory");
        return 1;
    }
    const std::string dir = pattern;
    const std::string image = dir + "/disc2.iso";
    DiscImagePlan plan;
    for (int i = 0; i < kFiles; ++i) {
        plan.files.push_back({"file" + std::to_string(i) + ".bin", kFileBytes, uint64_t(i + 1)});
    }
    std::string error;
    std::printf("writing a %.2f GiB image of %d files...\n",
                double(discImageDataEnd(plan)) / (1u << 30), kFiles + 3);
    if (!writeDiscImage(image, plan, error)) {
        std::fprintf(stderr, "disc_check: %s\n", error.c_str());
        return 1;
    }
    const DiscReleaseScan scan = scanDiscRelease(image, "bench");
    DiscManifest manifest;
    manifest.releases.push_back(scan.release);
    manifest = parseDiscManifest(formatDiscManifest(manifest)).manifest;
    fs::create_directories(dir + "/files");
    std::string fileList;
    if (manifest.releases.empty() || !extractFiles(image, scan.release, dir + "/files", fileList)) {
        std::fprintf(stderr, "disc_check: cannot make the manifest or the files\n");
        return 1;
    }
    std::printf("hash build: %s\n", discHashKernel().name);

    const std::string loadBefore = loadAverage();
    std::vector<double> cat, check, xxhsum, catCpu, checkCpu, xxhsumCpu;
    long growthKiB = 0;
    const std::atomic<bool> stop{false};
    for (int round = 0; round < kRounds + 1; ++round) {
        // The first round only warms the page cache and is not counted.
        double children = cpuSeconds(RUSAGE_CHILDREN);
        Clock::time_point start = Clock::now();
        if (!run("cat '" + image + "' >/dev/null")) {
            return 1;
        }
        const double catSeconds = secondsSince(start);
        const double catCpuSeconds = cpuSeconds(RUSAGE_CHILDREN) - children;

        const long before = statusKiB("VmRSS");
        std::ofstream("/proc/self/clear_refs") << "5"; // VmHWM back to VmRSS
        const double self = cpuSeconds(RUSAGE_SELF);
        start = Clock::now();
        DiscCheckProgress progress;
        const DiscCheckAnswer answer = checkDisc(image, manifest, stop, &progress);
        const double checkSeconds = secondsSince(start);
        const double checkCpuSeconds = cpuSeconds(RUSAGE_SELF) - self;
        growthKiB = std::max(growthKiB, statusKiB("VmHWM") - before);
        if (answer.kind != DiscCheckKind::verified) {
            std::fprintf(stderr, "disc_check: the image did not verify\n");
            return 1;
        }

        children = cpuSeconds(RUSAGE_CHILDREN);
        start = Clock::now();
        if (!run("xxhsum -H2" + fileList + " >/dev/null")) {
            return 1;
        }
        const double xxhsumSeconds = secondsSince(start);
        const double xxhsumCpuSeconds = cpuSeconds(RUSAGE_CHILDREN) - children;
        if (round > 0) {
            cat.push_back(catSeconds);
            check.push_back(checkSeconds);
            xxhsum.push_back(xxhsumSeconds);
            catCpu.push_back(catCpuSeconds);
            checkCpu.push_back(checkCpuSeconds);
            xxhsumCpu.push_back(xxhsumCpuSeconds);
        }
    }

    // A kept result's lookup at start: the key's stat and the kept file.
    const std::string kept = dir + "/disc-check.txt";
    const DiscHash manifestHash{1, 2};
    DiscCheckKey key;
    discCheckKeyOf(image, manifestHash, &key);
    DiscCheckAnswer verified;
    verified.kind = DiscCheckKind::verified;
    keepDiscCheck(kept, key, verified);
    std::vector<double> lookups;
    for (int i = 0; i < 1000; ++i) {
        const Clock::time_point start = Clock::now();
        DiscCheckKey now;
        discCheckKeyOf(image, manifestHash, &now);
        const bool hit = lookupKeptDiscCheck(kept, now).has_value();
        lookups.push_back(secondsSince(start));
        if (!hit) {
            return 1;
        }
    }

    const double gib = double(discImageDataEnd(plan)) / (1u << 30);
    std::printf("medians of %d rounds:\n", kRounds);
    std::printf("  cat IMAGE >/dev/null  %.3f s (%.2f GiB/s)\n", median(cat), gib / median(cat));
    std::printf("  the check             %.3f s (%.2f GiB/s)\n", median(check),
                gib / median(check));
    std::printf("  xxhsum -H2 FILES      %.3f s (%.2f GiB/s)\n", median(xxhsum),
                gib / median(xxhsum));
    std::printf("  check / cat           %.2fx median, %.2fx best (goal <= 1.2x)\n",
                median(check) / median(cat), best(check) / best(cat));
    std::printf("  check / xxhsum        %.2fx median, %.2fx best (goal <= 0.8x)\n",
                median(check) / median(xxhsum), best(check) / best(xxhsum));
    std::printf("  CPU seconds (median)  cat %.3f, the check %.3f (both threads), xxhsum %.3f\n",
                median(catCpu), median(checkCpu), median(xxhsumCpu));
    std::printf("  CPU seconds (best)    cat %.3f, the check %.3f (both threads), xxhsum %.3f\n",
                best(catCpu), best(checkCpu), best(xxhsumCpu));
    std::printf("  load average          %s before the rounds, %s after\n", loadBefore.c_str(),
                loadAverage().c_str());
    std::printf("  memory growth         %.1f MiB (goal <= 16 MiB)\n", double(growthKiB) / 1024);
    std::printf("  kept result's lookup  %.1f us median, %.1f us worst of 1000 (goal < 1 ms)\n",
                median(lookups) * 1e6, *std::max_element(lookups.begin(), lookups.end()) * 1e6);
    fs::remove_all(dir);
    return 0;
}
