// libFuzzer target for the disc reader. The input is the game partition;
// it is read as an image of the partition alone and, through a source
// that reads zeros before it, as the partition of each whole-disc layout,
// so the big offsets are explored without big inputs. Besides crashes and
// undefined behaviour it checks the reader's promises: it stays within
// its read budget, reads nothing past the end, and gives one of its
// answers with a consistent record.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tasks/disc_identity.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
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
