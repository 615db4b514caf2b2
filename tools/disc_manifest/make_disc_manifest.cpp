// make_disc_manifest --out FILE IMAGE...
// Writes the manifest of known-good disc images, one image per release of
// the disc (see src/tasks/disc_manifest.h): every file of each, with its
// size and XXH3-128 hash, the release named after the image's file name.
// A porter runs it on the dumps the port is known to build from and ships
// the result as tools/disc-manifest.txt.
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

const char* problemText(DiscCheckProblem problem)
{
    switch (problem) {
    case DiscCheckProblem::none:
        return "no problem";
    case DiscCheckProblem::openFailed:
        return "cannot open it";
    case DiscCheckProblem::notRegular:
        return "not a regular file";
    case DiscCheckProblem::readFailed:
        return "read error";
    case DiscCheckProblem::notXbox:
        return "not an Xbox disc image";
    case DiscCheckProblem::tooLarge:
        return "its file system is past the walk's limits";
    }
    return "unknown problem";
}

// One release from one image, named after the image's file name.
int addRelease(const std::string& image, DiscManifest& manifest)
{
    DiscReleaseScan scan = scanDiscRelease(image, fileNameOf(image));
    if (scan.cutOff) {
        return fail(image, "cut off: a folder or file runs past the end of the image");
    }
    if (scan.problem != DiscCheckProblem::none) {
        return fail(image, scan.error != 0 ? std::strerror(scan.error) : problemText(scan.problem));
    }
    manifest.releases.push_back(std::move(scan.release));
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
    if (const std::optional<Failure> failure = replaceFile(out, text)) {
        std::fprintf(stderr, "make_disc_manifest: %s: cannot write it: %s\n", out.c_str(),
                     failure->reason.c_str());
        return 1;
    }
    return 0;
}
