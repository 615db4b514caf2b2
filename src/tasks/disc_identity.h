// What a disc image is, read from the image itself: whether it holds an
// Xbox game partition, where, and what its executable says about the game
// (title id and name, which disc of a set). The reader looks at a few
// small pieces of the file only, so it answers in milliseconds even for a
// large image, and it never trusts a number it reads: every count, offset
// and length is checked against the file and against a fixed read budget.
//
// It depends on nothing but the standard library and POSIX, so the fuzz
// target builds it on its own.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/disc_record.h"

// The most the reader reads of one image, over all its reads.
constexpr size_t kDiscReadBudget = 1u << 20;

// Bytes of an image, read through a function so that a file and a piece of
// memory are read the same way. `readAt` reads exactly `count` bytes at
// `offset` into `into` and says whether it could.
struct DiscSource {
    uint64_t size = 0;
    bool (*readAt)(const void* context, uint64_t offset, uint8_t* into, size_t count) = nullptr;
    const void* context = nullptr;
};

DiscIdentity identifyDisc(const DiscSource& source);

// An open image file as a DiscSource's context: `readDiscFileAt` reads it
// with `read` (pread, or a test's stand-in) and keeps the errno of a read
// that failed (EIO for a file that shrank) in `error`.
using DiscReadCall = ssize_t (*)(int fd, void* into, size_t count, off_t offset);
struct DiscFile {
    int fd = -1;
    mutable int error = 0;
    DiscReadCall read = ::pread;
};
bool readDiscFileAt(const void* context, uint64_t offset, uint8_t* into, size_t count);

// The walk of the whole file system of an image, for the disc check. It
// reads only directory tables, each once, within these limits; a real
// disc has a few hundred folders of a few sectors each.
constexpr uint64_t kDiscWalkReadBudget = 64u << 20;
constexpr uint32_t kDiscWalkMaxTableBytes = 4u << 20;
constexpr size_t kDiscWalkMaxFiles = 1u << 20; // files and folders
constexpr size_t kDiscWalkMaxPathBytes = 4096;
constexpr size_t kDiscWalkMaxPathTotal = 32u << 20;

// One file found on the disc: its path from the root with "/" between
// folders, where its data starts in the image, its size, and whether that
// data lies inside the image.
struct DiscFileExtent {
    std::string path;
    uint64_t offset = 0;
    uint32_t size = 0;
    bool inside = true;
};

enum class DiscWalkResult : uint8_t {
    walked,    // every directory that lies inside the image was read
    notXbox,   // no Xbox volume descriptor at any known place
    tooLarge,  // a table or the whole tree is past the walk's limits
    readError, // the source could not deliver bytes it has
};

struct DiscWalk {
    DiscWalkResult result = DiscWalkResult::notXbox;
    DiscLayout layout = DiscLayout::plain;
    // Every file found, in the order the walk met them (not sorted).
    std::vector<DiscFileExtent> files;
    // A directory or a file runs past the end of the image (the root, a
    // directory's table: its files are then not listed at all).
    bool cutOff = false;
    // What the walk has kept so far, against its limits.
    size_t entries = 0;
    size_t pathBytes = 0;
};

// Walks the file system with an explicit stack: no recursion, so a deep or
// looping tree costs memory in proportion to the directories it names, and
// loops end at the first directory met again.
DiscWalk walkDisc(const DiscSource& source);
// The image at `path`: opened without waiting on a FIFO or device, and
// only when it is a regular file.
DiscIdentity identifyDiscFile(const std::string& path);
// An image held in memory (fuzzing, and checks of the reader).
DiscIdentity identifyDiscBytes(const uint8_t* data, size_t size);

// A title id as discs print it: eight upper-case hexadecimal digits.
std::string titleIdText(uint32_t titleId);
// A title id written by a porter ("5A440002", "0x5a440002"); false when
// `text` is not one.
bool parseTitleId(std::string_view text, uint32_t* titleId);

// `expectedTitleId` is the port's title id, empty for no title check.
DiscWarning discWarning(const DiscIdentity& identity, std::string_view expectedTitleId);
