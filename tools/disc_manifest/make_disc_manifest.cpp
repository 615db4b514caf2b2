// make_disc_manifest --out FILE IMAGE...
// Writes the manifest of known-good disc images, one image per release of
// the disc (see src/tasks/disc_manifest.h): every file of each, with its
// size and XXH3-128 hash, the release named after the image's file name.
// A porter runs it on the dumps the port is known to build from and ships
// the result as tools/disc-manifest.txt.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_replace.h"
#include "core/util.h"
#include "tasks/disc_check.h"

namespace {

int usage(const char* why)
{
    std::fprintf(stderr, "make_disc_manifest: %s\n", why);
    std::fprintf(stderr, "usage: make_disc_manifest --out FILE IMAGE...\n");
    return 2;
}

int fail(const std::string& image, const std::string& why)
{
    std::fprintf(stderr, "make_disc_manifest: %s: %s\n", image.c_str(), why.c_str());
    return 1;
}

const char* walkProblem(DiscWalkResult result)
{
    switch (result) {
    case DiscWalkResult::walked:
        return "walked";
    case DiscWalkResult::notXbox:
        return "not an Xbox disc image";
    case DiscWalkResult::tooLarge:
        return "its file system is past the walk's limits";
    case DiscWalkResult::readError:
        return "read error";
    }
    return "unknown";
}

// One release from one image: every file the walk finds, in disc order.
int addRelease(const std::string& image, DiscManifest& manifest)
{
    const OpenedFile opened = openRegularFile(image);
    if (opened.fd < 0) {
        return fail(image, opened.error != 0 ? std::strerror(opened.error) : "not a regular file");
    }
    const DiscFile file{opened.fd, 0, ::pread};
    const DiscSource source{uint64_t(opened.info.st_size), readDiscFileAt, &file};
    const DiscWalk walk = walkDisc(source);
    if (walk.result != DiscWalkResult::walked) {
        close(opened.fd);
        return fail(image, file.error != 0 ? std::strerror(file.error) : walkProblem(walk.result));
    }
    if (walk.cutOff) {
        close(opened.fd);
        return fail(image, "cut off: a folder or file runs past the end of the image");
    }
    const std::atomic<bool> never{false};
    const DiscHashRun run = hashDiscFiles(source, walk.files, nullptr, never);
    close(opened.fd);
    if (run.end != DiscCheckKind::verified) {
        return fail(image, std::strerror(file.error != 0 ? file.error : EIO));
    }
    DiscRelease release;
    release.name = fileNameOf(image);
    for (size_t i = 0; i < walk.files.size(); ++i) {
        release.files.push_back({walk.files[i].path, walk.files[i].size, run.hashes[i]});
    }
    // In the order the files lie on the disc, as the check reads them.
    std::vector<size_t> order(walk.files.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&walk](size_t a, size_t b) {
        return walk.files[a].offset < walk.files[b].offset;
    });
    std::vector<DiscManifestFile> sorted;
    for (const size_t i : order) {
        sorted.push_back(std::move(release.files[i]));
    }
    release.files = std::move(sorted);
    manifest.releases.push_back(std::move(release));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string out;
    std::vector<std::string> images;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (arg.starts_with("--")) {
            return usage(("unknown option " + std::string(arg)).c_str());
        } else {
            images.emplace_back(arg);
        }
    }
    if (out.empty() || images.empty()) {
        return usage(out.empty() ? "no --out FILE" : "no image");
    }
    DiscManifest manifest;
    for (const std::string& image : images) {
        if (const int status = addRelease(image, manifest); status != 0) {
            return status;
        }
    }
    // What the launcher will read: the text must parse back, with each
    // release's executable and no two alike.
    const std::string text = formatDiscManifest(manifest);
    const DiscManifestParse check = parseDiscManifest(text);
    if (check.problem != DiscManifestProblem::none) {
        std::fprintf(stderr, "make_disc_manifest: the images make no manifest (%s, line %zu)\n",
                     discManifestProblemName(check.problem), check.line);
        return 1;
    }
    if (!replaceFile(out, text)) {
        std::fprintf(stderr, "make_disc_manifest: %s: cannot write it\n", out.c_str());
        return 1;
    }
    return 0;
}
