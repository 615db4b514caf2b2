// The disc check: whether every file of a disc image is the file the
// port's manifest lists for that release. It walks the image's file
// system, hashes the executable to find the release, then reads the
// release's files in the order they lie on the disc, on two threads of its
// own (at idle I/O priority, so a desktop stays responsive) that take turns:
// one reads the next piece while the other hashes the piece it has just
// read, so the reads go one at a time, in order. The answer is data: what
// was found, which file, why it could not be read; it says nothing in
// words.
//
// A read that fails is never taken for damage: the check warns on what it
// has read, and says "could not be read" otherwise.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tasks/disc_identity.h"
#include "tasks/disc_manifest.h"

// The check's threads, which take turns to read a piece and hash it, and
// the size of a piece: one buffer of it for each thread, 4 MiB in all.
constexpr size_t kDiscCheckThreads = 2;
constexpr size_t kDiscCheckBufferBytes = 2u << 20;
// How long a thread waiting its turn spins before it sleeps, in
// microseconds: about one piece's read from the page cache.
constexpr int kDiscCheckSpinUs = 250;
// How long a thread waiting its turn sleeps before it looks at the stop
// flag again, in milliseconds; one piece read takes about 20 ms from
// a 100 MB/s card, so a stop is seen well within 100 ms.
constexpr int kDiscCheckPollMs = 10;

enum class DiscCheckKind : uint8_t {
    verified,       // every file of the release is as listed
    damaged,        // `file` is not as listed (see `fault`)
    unknownRelease, // the executable matches no listed release
    unreadable,     // the check could not be done (see `problem`)
    stopped,        // the stop flag was raised first
};

// How a damaged image's first bad file differs.
enum class DiscFileFault : uint8_t {
    none,
    differs,   // its bytes hash to another value
    missing,   // the disc has no file at its path
    wrongSize, // its size is another than listed
    cutOff,    // its data runs past the end of the image
};

// Why an image could not be checked.
enum class DiscCheckProblem : uint8_t {
    none,
    openFailed, // `error` is open's or fstat's errno
    notRegular, // not a regular file
    readFailed, // `error` is the failed read's errno
    notXbox,    // no Xbox file system to walk
    tooLarge,   // the file system is past the walk's limits
};

struct DiscCheckAnswer {
    DiscCheckKind kind = DiscCheckKind::unreadable;
    // The release's name from the manifest, for verified and damaged.
    std::string release;
    // For damaged: the first file that is not as listed, as the manifest
    // spells its path.
    std::string file;
    DiscFileFault fault = DiscFileFault::none;
    DiscCheckProblem problem = DiscCheckProblem::none;
    int error = 0;
    bool operator==(const DiscCheckAnswer&) const = default;
};

// How far a check is, readable from any thread while it runs: bytes
// hashed and bytes to hash (0 until the release is known).
struct DiscCheckProgress {
    std::atomic<uint64_t> done{0};
    std::atomic<uint64_t> total{0};
};

// Checks the image at `path` against `manifest`. `stop` may be raised
// from any thread; the check then ends within about kDiscCheckPollMs plus
// one piece's read. `progress` may be null. Every thread it starts has
// ended when it returns.
DiscCheckAnswer checkDisc(const std::string& path, const DiscManifest& manifest,
                          const std::atomic<bool>& stop, DiscCheckProgress* progress = nullptr);
// The same for any source of bytes (a test's counting source, a fuzzer's
// memory).
DiscCheckAnswer checkDiscSource(const DiscSource& source, const DiscManifest& manifest,
                                const std::atomic<bool>& stop,
                                DiscCheckProgress* progress = nullptr);

// The manifest at `path` (tools/disc-manifest.txt in the game root), read
// whole, with the hash of its bytes, which keys the kept results.
struct DiscManifestLoad {
    bool present = false; // false when there is no file: then nothing is checked
    int error = 0;        // errno of a manifest that is there but cannot be read
    DiscManifestParse parse;
    DiscHash hash;
};
DiscManifestLoad loadDiscManifest(const std::string& path);

// The pread through which the check reads image files, replaceable so that
// tests can count and fail them. nullptr restores the system's own.
void setDiscReadCall(DiscReadCall call);

// Hashes `files` (all inside the image) through the check's two threads,
// in the order they lie in the image: the porter's tool hashes every file
// of an image this way. With `expected` (one hash per file), the run ends
// at the first file, in disc order, whose hash differs.
struct DiscHashRun {
    // verified: every file was hashed, or the run ended at a differing one;
    // otherwise stopped or unreadable, with `problem` and `error`.
    DiscCheckKind end = DiscCheckKind::verified;
    DiscCheckProblem problem = DiscCheckProblem::none;
    int error = 0;
    std::vector<DiscHash> hashes; // one per file of `files`
    std::optional<size_t> firstDiffering;
};
DiscHashRun hashDiscFiles(const DiscSource& source, const std::vector<DiscFileExtent>& files,
                          const std::vector<DiscHash>* expected, const std::atomic<bool>& stop,
                          DiscCheckProgress* progress = nullptr);

// One release as a known-good image shows it, for the porter's tool: every
// file the walk finds, in the order they lie on the disc, hashed. A
// problem (the image cannot be read, is no Xbox image, or is cut off:
// `cutOff`) leaves `release` empty.
struct DiscReleaseScan {
    DiscCheckProblem problem = DiscCheckProblem::none;
    int error = 0;
    bool cutOff = false;
    DiscRelease release;
};
DiscReleaseScan scanDiscRelease(const std::string& path, const std::string& name);
