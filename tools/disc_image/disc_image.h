// Small Xbox disc images for the tests, the demo game root and the fuzz
// seeds: one writer, driven by a plain description, that lays out a volume
// descriptor, a root directory and a default.xex or default.xbe as the
// launcher's disc reader expects them, and can break any of them on
// purpose. Big offsets and big sizes cost nothing: the file is sparse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class DiscImageExecutable : uint8_t { xex, xbe };

// One way an image is made wrong.
enum class DiscImageFault : uint8_t {
    none,
    noDescriptor,        // the descriptor sector is left empty
    onlyFirstMagic,      // the magic at the descriptor's start only
    onlySecondMagic,     // the magic near the descriptor's end only
    rootOutside,         // the root directory's sector lies far past the file
    entryPointsAtItself, // a directory entry names itself as its child
    entryPointsBackUp,   // a directory entry names its parent as its child
    namePastTable,       // the last entry's name length runs past the table
    entryInUnusedSpace,  // a directory entry names a child in the 0xFF padding
    noExecutable,        // the executable is there under another name
    hugeHeaderCount,     // default.xex claims 0xFFFFFFFF optional headers
    changedByte,         // one byte in the middle of data.bin differs
    resizedFile,         // data.bin's entry claims 4000 bytes instead of 4096
    missingFile,         // music.bin is there under another name
    directoryLoop,       // the folder media names the root directory as its table
    entryAcrossSector,   // the entries of "files" run on across its sector boundaries
};

struct DiscImageFaultDef {
    DiscImageFault fault;
    const char* name; // as the command line spells it
};

// Every fault with its command-line name.
constexpr DiscImageFaultDef kDiscImageFaults[] = {
    {DiscImageFault::none, "none"},
    {DiscImageFault::noDescriptor, "no-descriptor"},
    {DiscImageFault::onlyFirstMagic, "only-first-magic"},
    {DiscImageFault::onlySecondMagic, "only-second-magic"},
    {DiscImageFault::rootOutside, "root-outside"},
    {DiscImageFault::entryPointsAtItself, "entry-points-at-itself"},
    {DiscImageFault::entryPointsBackUp, "entry-points-back-up"},
    {DiscImageFault::namePastTable, "name-past-table"},
    {DiscImageFault::entryInUnusedSpace, "entry-in-unused-space"},
    {DiscImageFault::noExecutable, "no-executable"},
    {DiscImageFault::hugeHeaderCount, "huge-header-count"},
    {DiscImageFault::changedByte, "changed-byte"},
    {DiscImageFault::resizedFile, "resized-file"},
    {DiscImageFault::missingFile, "missing-file"},
    {DiscImageFault::directoryLoop, "directory-loop"},
    {DiscImageFault::entryAcrossSector, "entry-across-sector"},
};

std::optional<DiscImageFault> discImageFaultNamed(std::string_view name);

// A file of the folder "files", which the image holds only when the plan
// lists some: its table spans as many sectors as its entries need.
struct DiscImageFile {
    std::string name;
    uint32_t bytes = 0;
    // 0 leaves the file's bytes as zeros (sparse); any other value fills
    // it with pseudo-random bytes drawn from that seed.
    uint64_t seed = 0;
    // Where its data starts; 0 for the next free sector after the one
    // before it.
    uint32_t sector = 0;
};

struct DiscImagePlan {
    // Where the game partition starts (0, 0x18300000, 0xFD90000, 0x2080000).
    uint64_t partitionOffset = 0;
    DiscImageExecutable executable = DiscImageExecutable::xex;
    uint32_t titleId = 0x5A440002;
    // default.xex's disc number and count.
    uint8_t discNumber = 2;
    uint8_t discCount = 2;
    // default.xbe's title name (ASCII) and certificate disc number.
    std::string titleName = "Demo Game";
    uint32_t certificateDisc = 0;
    DiscImageFault fault = DiscImageFault::none;
    // The extra files under "files/", in this order on the disc.
    std::vector<DiscImageFile> files;
    // The file's size: none for where the image's data ends; more grows it
    // (sparsely); less cuts it off there.
    std::optional<uint64_t> size;
};

// Where the image's data ends (the size of a whole image without plan.size).
uint64_t discImageDataEnd(const DiscImagePlan& plan);
// Writes the image to `path` (replacing any file there). False with
// `error` set when the file cannot be written.
bool writeDiscImage(const std::string& path, const DiscImagePlan& plan, std::string& error);
