// libFuzzer target for the disc reader. The input is the game partition;
// it is read as an image of the partition alone and, through a source
// that reads zeros before it, as the partition of each whole-disc layout,
// so the big offsets are explored without big inputs. Besides crashes and
// undefined behaviour it checks the reader's promises: it stays within
// its read budget, reads nothing past the end, and gives one of its
// answers with a consistent record. The same input is walked whole (every
// file found must lie where the walk says, within its limits) and read as
// a manifest (what parses must format and parse back the same).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <string_view>

#include "tasks/disc_identity.h"
#include "tasks/disc_manifest.h"

namespace {

struct Placed {
    const uint8_t* data;
    size_t size;
    uint64_t offset; // where the input starts in the image
    size_t bytesRead = 0;
};

bool readPlaced(const void* context, uint64_t offset, uint8_t* into, size_t count)
{
    auto& placed = *const_cast<Placed*>(static_cast<const Placed*>(context));
    placed.bytesRead += count;
    if (offset > placed.offset + placed.size || count > placed.offset + placed.size - offset) {
        std::abort(); // a read past the end the reader was told of
    }
    for (size_t i = 0; i < count; ++i) {
        const uint64_t at = offset + i;
        into[i] = at >= placed.offset ? placed.data[at - placed.offset] : 0;
    }
    return true;
}

void check(const DiscIdentity& id, const Placed& placed)
{
    if (placed.bytesRead > kDiscReadBudget) {
        std::abort();
    }
    const bool hasDisc = id.discNumber != 0 || id.discCount != 0;
    if (hasDisc && (id.discNumber == 0 || id.discNumber > id.discCount)) {
        std::abort(); // a disc number is shown only when it can be right
    }
    if (id.kind != DiscKind::xbox && id.executable != DiscExecutable::none) {
        std::abort();
    }
    if (id.kind == DiscKind::unreadable) {
        std::abort(); // every read succeeds here
    }
    (void)discWarning(id, "5A440002");
}

void checkWalk(const DiscWalk& walk, const Placed& placed)
{
    if (placed.bytesRead > kDiscWalkReadBudget) {
        std::abort();
    }
    if (walk.result != DiscWalkResult::walked && walk.result != DiscWalkResult::tooLarge &&
        walk.result != DiscWalkResult::notXbox) {
        std::abort(); // every read succeeds here
    }
    const uint64_t end = placed.offset + placed.size;
    for (const DiscFileExtent& f : walk.files) {
        const bool inside = f.offset <= end && f.size <= end - f.offset;
        if (f.inside != inside || f.path.empty() || f.path.size() > kDiscWalkMaxPathBytes ||
            f.path.front() == '/' || f.path.back() == '/') {
            std::abort();
        }
        if (!inside && !walk.cutOff) {
            std::abort();
        }
    }
    if (walk.files.size() > kDiscWalkMaxFiles) {
        std::abort();
    }
}

void checkManifest(std::string_view text)
{
    const DiscManifestParse parse = parseDiscManifest(text);
    if (parse.problem != DiscManifestProblem::none) {
        if (!parse.manifest.releases.empty()) {
            std::abort();
        }
        return;
    }
    const DiscManifestParse again = parseDiscManifest(formatDiscManifest(parse.manifest));
    if (again.problem != DiscManifestProblem::none ||
        again.manifest.releases.size() != parse.manifest.releases.size()) {
        std::abort();
    }
    for (size_t r = 0; r < parse.manifest.releases.size(); ++r) {
        const DiscRelease& a = parse.manifest.releases[r];
        const DiscRelease& b = again.manifest.releases[r];
        if (a.name != b.name || a.executable != b.executable || a.files.size() != b.files.size() ||
            !isReleaseExecutable(a.files[a.executable].path)) {
            std::abort();
        }
        for (size_t i = 0; i < a.files.size(); ++i) {
            if (a.files[i].path != b.files[i].path || a.files[i].size != b.files[i].size ||
                !(a.files[i].hash == b.files[i].hash)) {
                std::abort();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    checkManifest(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const DiscLayoutDef& def : kDiscLayouts) {
        Placed placed{data, size, def.partitionOffset};
        checkWalk(walkDisc({def.partitionOffset + size, readPlaced, &placed}), placed);
    }
    const DiscIdentity plain = identifyDiscBytes(data, size);
    Placed asPlain{data, size, 0};
    check(identifyDisc({size, readPlaced, &asPlain}), asPlain);
    if (plain.kind == DiscKind::unreadable) {
        std::abort();
    }
    for (const DiscLayoutDef& def : kDiscLayouts) {
        if (def.partitionOffset == 0) {
            continue;
        }
        Placed placed{data, size, def.partitionOffset};
        const DiscIdentity id = identifyDisc({def.partitionOffset + size, readPlaced, &placed});
        check(id, placed);
    }
    return 0;
}
