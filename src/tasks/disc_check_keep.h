// The disc check's results, kept under private/ so that an image checked
// once is not read again while neither it nor the manifest changes. A
// result is keyed by what a stat of the image says (device, inode, size,
// modification and change times in nanoseconds) and by the manifest's own
// hash: a lookup costs one stat and one small file, and any change of the
// image or the manifest misses.
//
// The file holds one line per image, newest first, at most
// kKeptDiscChecks; a file that is malformed, of another version or too
// large is taken as empty, and the next kept result replaces it whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/disc_picker.h"
#include "core/failure.h"

#include "tasks/disc_check.h"

constexpr const char* kKeptDiscChecksFile = "private/disc-check.txt";
constexpr size_t kKeptDiscChecks = 32;
constexpr size_t kKeptDiscChecksMaxBytes = 256u << 10;

struct DiscCheckKey {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    DiscHash manifest;
    bool operator==(const DiscCheckKey&) const = default;
};

// The key of the image at `path` from one stat; the errno when it failed.
int discCheckKeyOf(const std::string& path, const DiscHash& manifest, DiscCheckKey* key);

// One kept line: the key, then what was found.
struct KeptDiscCheck {
    DiscCheckKey key;
    DiscCheckAnswer answer;
};

// Every kept answer of the file at `keptPath`, read once; empty when the
// file is missing, cannot be read, is too large or malformed anywhere.
// Looking up many images reads it once and finds each in what it gave.
std::vector<KeptDiscCheck> readKeptDiscChecks(const std::string& keptPath);
std::optional<DiscCheckAnswer> findKeptDiscCheck(const std::vector<KeptDiscCheck>& kept,
                                                 const DiscCheckKey& key);
// How often a kept file has been read since the program started (the
// reads of readKeptDiscChecks), for the tests that show a job reads it once.
uint64_t keptDiscCheckFileReads();

// The kept answer for `key` from the file at `keptPath`; none when there
// is none, or the file cannot be read or is malformed.
std::optional<DiscCheckAnswer> lookupKeptDiscCheck(const std::string& keptPath,
                                                   const DiscCheckKey& key);
// Whether an answer says something about the image itself and so is worth
// keeping: verified, damaged, unknown release. A stopped check or a failed
// read is asked again next time.
bool isKeptDiscCheckKind(DiscCheckKind kind);
// What the picker's tag says of such an answer; none for any other.
KeptCheck keptCheckOf(DiscCheckKind kind);
// Adds (or replaces) the answer for `key`, crash-safe; the failure says why
// the answer is not kept (an answer that is not kept, its directory
// missing, a full disk).
std::optional<Failure> keepDiscCheck(const std::string& keptPath, const DiscCheckKey& key,
                                     const DiscCheckAnswer& answer);

// The kept answer when there is one; otherwise checks the image and keeps
// the answer, but only when the image's key is the same after the check as
// before it (an image still being written is checked again next time).
// `fromKept` says which it was; `keepFailure` why an answer worth keeping
// could not be written (nothing when it was, or was not to be kept).
DiscCheckAnswer checkDiscKept(const std::string& path, const DiscManifestLoad& manifest,
                              const std::string& keptPath, const std::atomic<bool>& stop,
                              DiscCheckProgress* progress = nullptr, bool* fromKept = nullptr,
                              std::optional<Failure>* keepFailure = nullptr);
