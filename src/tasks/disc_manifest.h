// The port's list of the disc's files: for each known release of the
// disc, every file's path, size and XXH3-128 hash, the release known by
// the hash of its executable (default.xex, else default.xbe, in the
// root). The text form, written by make_disc_manifest and shipped as
// tools/disc-manifest.txt:
//
//   disc-manifest 1
//   release NAME
//   PATH<TAB>SIZE<TAB>HASH
//   ...
//
// The first line names the format's version. A release runs from its
// "release" line to the next; NAME is free text (one line). PATH is the
// file's path on the disc with "/" between folders, SIZE its size in
// bytes (decimal), HASH 32 hexadecimal digits (xxhsum -H2's form). Blank
// lines and lines starting with "#" are skipped. Neither a name nor a
// path holds a control character. Paths are compared
// without regard to ASCII case, as the disc's file system does.
//
// The parser depends on nothing but the standard library, so the fuzz
// target builds it on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// An XXH3-128 hash.
struct DiscHash {
    uint64_t high = 0;
    uint64_t low = 0;
    bool operator==(const DiscHash&) const = default;
};

// As xxhsum -H2 prints it: 32 lower-case hexadecimal digits, the high half
// first.
std::string discHashText(const DiscHash& hash);
// 32 hexadecimal digits (either case); false when `text` is not that.
bool parseDiscHash(std::string_view text, DiscHash* hash);

// The version this launcher reads and the tool writes.
constexpr int kDiscManifestVersion = 1;
constexpr std::string_view kDiscManifestMagic = "disc-manifest";
// The largest manifest read: about 3,000 files in 4 releases is under 1 MiB.
constexpr size_t kDiscManifestMaxBytes = 16u << 20;
// The disc's file system: a name is at most 255 bytes, a file at most
// 4 GiB - 1.
constexpr size_t kDiscNameMaxBytes = 255;
constexpr size_t kDiscPathMaxBytes = 4096;

struct DiscManifestFile {
    std::string path;
    uint64_t size = 0;
    DiscHash hash;
};

struct DiscRelease {
    std::string name;
    std::vector<DiscManifestFile> files; // as listed
    size_t executable = 0;               // index in files of its default.xex or default.xbe
};

struct DiscManifest {
    std::vector<DiscRelease> releases;
};

enum class DiscManifestProblem : uint8_t {
    none,
    empty,          // no text at all, or only blank lines and comments
    noVersionLine,  // the first line is not "disc-manifest N"
    unknownVersion, // a version this launcher does not read
    tooLarge,       // over kDiscManifestMaxBytes
    malformedLine,  // a file line without its three fields, a bad one, an empty release name
    badPath,        // empty, absolute, "." or "..", an empty or too long name, a control character
    fileBeforeRelease, // a file line before the first "release" line
    pathTwice,         // one release lists a path twice
    noExecutable,      // a release without default.xex or default.xbe in the root
    noReleases,        // a version line and nothing else
    sameExecutable,    // two releases with the same executable hash
};

struct DiscManifestParse {
    DiscManifest manifest;
    DiscManifestProblem problem = DiscManifestProblem::none;
    size_t line = 0; // the line (from 1) the problem is on; 0 when it is the whole text's
};

DiscManifestParse parseDiscManifest(std::string_view text);
// The text form of `manifest`, which parses back to it.
std::string formatDiscManifest(const DiscManifest& manifest);

// Whether `a` and `b` name one path on the disc (ASCII case ignored).
bool sameDiscPath(std::string_view a, std::string_view b);
// Whether `path` names the executable that identifies a release.
bool isReleaseExecutable(std::string_view path);
// The problem's name as the porter's tool prints it ("path-twice").
const char* discManifestProblemName(DiscManifestProblem problem);
