/*
 * Builds a small disc image region by region in memory and writes each region at its own sector,
 * counted from the plan's partition offset. The root table is built before the descriptor, which
 * records the table's length, and the file's length is set last, after all contents are written.
 * The helpers that place the extra files serve the "files" table, the content writer and the end
 * calculation alike, so the sectors named in the table match where the bytes land. A fault in the
 * plan is applied while the region it concerns is being built.
 */
#include "disc_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Being 64 bits wide, it makes products such as kRootSector * kSector 64-bit too, so byte offsets
// do not wrap at 4 GiB.
constexpr uint64_t kSector = 2048;
constexpr uint32_t kDescriptorSector = 32;
constexpr uint32_t kRootSector = 33;
constexpr uint32_t kExecutableSector = 34;
// Two sectors, 34 and 35; anything larger than six sectors would run into data.bin at sector 40.
constexpr uint32_t kExecutableBytes = 0x1000;
constexpr uint32_t kDataSector = 40;
constexpr uint32_t kDataBytes = 4096;
constexpr uint32_t kMediaSector = 44;
constexpr uint32_t kMusicSector = 45;
constexpr uint32_t kMusicBytes = 2048;
// The first sector after the fixed contents. The table of "files" starts here when the plan lists
// extra files, and their data follows it.
constexpr uint32_t kEndSector = 46;
constexpr const char kMagic[] = "MICROSOFT*XBOX*MEDIA";
// Leaves out the terminating zero, giving 20 bytes, so the first magic ends just where the root
// sector field begins at byte 20.
constexpr size_t kMagicBytes = sizeof kMagic - 1;
// Where default.xex keeps its execution info.
constexpr uint32_t kExecutionInfoAt = 0x180;
// default.xbe's base address and its certificate's file offset.
constexpr uint32_t kXbeBase = 0x10000;
constexpr uint32_t kCertificateAt = 0x200;

constexpr uint32_t kResizedDataBytes = 4000;
constexpr size_t kEntryHeader = 14;

using Bytes = std::vector<uint8_t>;

// Rounds up to a multiple of four because child links count in units of four bytes. For
// "data.bin", 14 + 8 = 22 becomes 24.
size_t entryBytes(const std::string& name)
{
    return (kEntryHeader + name.size() + 3) / 4 * 4;
}

// Where each entry of the "files" table starts: packed, but never across
// a sector boundary, as the disc format wants.
std::vector<size_t> filesTableOffsets(const DiscImagePlan& plan, size_t& end)
{
    std::vector<size_t> offsets;
    size_t at = 0;
    for (const DiscImageFile& f : plan.files) {
        const size_t length = entryBytes(f.name);
        // Compares the sectors of the entry's first and last bytes. A 24-byte entry at 2040 would
        // end at 2063, so it moves to 2048, while one ending at 2047 stays.
        if (plan.fault != DiscImageFault::entryAcrossSector &&
            at / kSector != (at + length - 1) / kSector) {
            at = (at / kSector + 1) * kSector;
        }
        offsets.push_back(at);
        at += length;
    }
    end = at;
    return offsets;
}

uint32_t filesTableBytes(const DiscImagePlan& plan)
{
    size_t end = 0;
    filesTableOffsets(plan, end);
    // Rounds up to whole sectors: entries ending at 2072 give 4096. Without extra files the result
    // is 0.
    return uint32_t((end + kSector - 1) / kSector * kSector);
}

// The sector of each extra file: its own, or the next free one.
std::vector<uint32_t> filesSectors(const DiscImagePlan& plan)
{
    std::vector<uint32_t> sectors;
    uint64_t next = kEndSector + filesTableBytes(plan) / kSector;
    for (const DiscImageFile& f : plan.files) {
        // A sector given in the plan also moves the running position. After a 5000-byte file
        // placed at sector 100, which fills three sectors, the next file without its own sector
        // goes to 103.
        const uint64_t sector = f.sector != 0 ? f.sector : next;
        sectors.push_back(uint32_t(sector));
        next = sector + (uint64_t(f.bytes) + kSector - 1) / kSector;
    }
    return sectors;
}

// The "files" table: a chain, each entry the right child of the one before.
Bytes filesTable(const DiscImagePlan& plan)
{
    size_t end = 0;
    const std::vector<size_t> offsets = filesTableOffsets(plan, end);
    const std::vector<uint32_t> sectors = filesSectors(plan);
    // Bytes skipped to keep an entry within one sector keep this 0xFF fill.
    Bytes b(filesTableBytes(plan), 0xFF);
    for (size_t i = 0; i < plan.files.size(); ++i) {
        const DiscImageFile& f = plan.files[i];
        const size_t o = offsets[i];
        b[o] = 0;
        b[o + 1] = 0;
        // The link is the next entry's offset divided by four, so an entry at 2048 is stored as
        // 512. Zero can mean no child because offset 0 holds the first entry, which is nobody's
        // child in this chain.
        const uint16_t right = i + 1 < offsets.size() ? uint16_t(offsets[i + 1] / 4) : 0;
        b[o + 2] = uint8_t(right);
        b[o + 3] = uint8_t(right >> 8);
        for (int k = 0; k < 4; ++k) {
            b[o + 4 + k] = uint8_t(sectors[i] >> (8 * k));
            b[o + 8 + k] = uint8_t(f.bytes >> (8 * k));
        }
        b[o + 12] = 0x20;
        b[o + 13] = uint8_t(f.name.size());
        std::memcpy(b.data() + o + kEntryHeader, f.name.data(), f.name.size());
        // Entries start on multiples of four, so testing the absolute position pads up to the
        // start of the next entry.
        for (size_t pad = o + kEntryHeader + f.name.size(); pad % 4 != 0; ++pad) {
            b[pad] = 0;
        }
    }
    return b;
}

void putLe16(Bytes& b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// Lowest byte first: 0x5A440002 is stored as 02 00 44 5A. The caller must leave four bytes of room
// at `at`.
void putLe32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b[at + i] = uint8_t(v >> (8 * i));
    }
}

// Highest byte first, as the XEX header needs: 0x5A440002 is stored as 5A 44 00 02.
void putBe32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b[at + i] = uint8_t(v >> (8 * (3 - i)));
    }
}

void putText(Bytes& b, size_t at, std::string_view text)
{
    std::memcpy(b.data() + at, text.data(), text.size());
}

Bytes descriptor(const DiscImagePlan& plan, uint32_t rootBytes)
{
    Bytes b(kSector, 0);
    if (plan.fault == DiscImageFault::noDescriptor) {
        return b;
    }
    // Each of the two magic faults is named for the copy that stays, so each test here skips the
    // other copy.
    if (plan.fault != DiscImageFault::onlySecondMagic) {
        putText(b, 0, {kMagic, kMagicBytes});
    }
    if (plan.fault != DiscImageFault::onlyFirstMagic) {
        // 0x7EC is 2028, so the 20 bytes of the second magic end exactly at the sector's end.
        putText(b, 0x7EC, {kMagic, kMagicBytes});
    }
    putLe32(b, 20, plan.fault == DiscImageFault::rootOutside ? 0x00F00000 : kRootSector);
    putLe32(b, 24, rootBytes);
    return b;
}

// One root entry before it is encoded. Children are indexes here because byte offsets are not
// known until every name's length has been added up.
struct Entry {
    std::string name;
    uint32_t sector;
    uint32_t size;
    bool directory;
    int left; // index of the entry, -1 for none
    int right;
};

// The root table: default.xex (or .xbe) at the top, data.bin to its left,
// the folder media to its right and music.bin to the right of that.
Bytes rootTable(const DiscImagePlan& plan, uint32_t& usedBytes)
{
    // Both substitute names are as long as the ones they replace, so these faults leave every
    // entry's offset unchanged.
    const std::string musicName =
        plan.fault == DiscImageFault::missingFile ? "music.old" : "music.bin";
    const std::string exeName = plan.fault == DiscImageFault::noExecutable    ? "default.bak"
                                : plan.executable == DiscImageExecutable::xex ? "default.xex"
                                                                              : "default.xbe";
    // The order matters: the child indexes here and the faults below refer to 0 for the
    // executable, 1 for data.bin, 2 for media and 3 for the music file.
    std::vector<Entry> entries = {
        {exeName, kExecutableSector, kExecutableBytes, false, 1, 2},
        {"data.bin", kDataSector,
         plan.fault == DiscImageFault::resizedFile ? kResizedDataBytes : kDataBytes, false, -1, -1},
        {"media", plan.fault == DiscImageFault::directoryLoop ? kRootSector : kMediaSector,
         uint32_t(kSector), true, -1, 3},
        {musicName, kMusicSector, kMusicBytes, false, -1, -1},
    };
    if (!plan.files.empty()) {
        // Pushed last, so the folder gets index 4 and the four fixed entries keep theirs.
        entries.push_back({"files", kEndSector, filesTableBytes(plan), true, -1, -1});
        entries[1].right = 4;
    }
    if (plan.fault == DiscImageFault::entryPointsAtItself) {
        entries[1].left = 1;
    }
    if (plan.fault == DiscImageFault::entryPointsBackUp) {
        entries[3].left = 2;
    }
    // With the usual names the entries start at 0, 28, 52 and 72 and end at 96, so the link to
    // media is stored as 52 / 4 = 13.
    std::vector<size_t> offsets;
    size_t at = 0;
    for (const Entry& e : entries) {
        offsets.push_back(at);
        at += entryBytes(e.name);
    }
    usedBytes = uint32_t(at);
    Bytes b(kSector, 0xFF);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const size_t o = offsets[i];
        putLe16(b, o, e.left < 0 ? 0 : uint16_t(offsets[size_t(e.left)] / 4));
        putLe16(b, o + 2, e.right < 0 ? 0 : uint16_t(offsets[size_t(e.right)] / 4));
        putLe32(b, o + 4, e.sector);
        putLe32(b, o + 8, e.size);
        b[o + 12] = e.directory ? 0x10 : 0x20;
        b[o + 13] = uint8_t(e.name.size());
        putText(b, o + 14, e.name);
        for (size_t pad = o + 14 + e.name.size(); pad % 4 != 0; ++pad) {
            b[pad] = 0;
        }
    }
    if (plan.fault == DiscImageFault::entryInUnusedSpace) {
        // Stores 256, which means byte 1024. The entries end at 96, or at 116 with "files", so the
        // link lands in the 0xFF fill.
        putLe16(b, offsets[1], uint16_t(kSector / 2 / 4)); // data.bin's left: padding
    }
    if (plan.fault == DiscImageFault::namePastTable) {
        // The descriptor reports just the used bytes for this fault, so a 255-byte name starting
        // at 86 runs past the end of the table.
        b[offsets[3] + 13] = 0xFF;
    }
    return b;
}

Bytes xex(const DiscImagePlan& plan)
{
    Bytes b(kExecutableBytes, 0);
    putText(b, 0, "XEX2");
    putBe32(b, 8, 0x2000); // PE data offset
    putBe32(b, 16, 0x100); // security info offset
    // The usual count must match the number of pairs below, which are written eight bytes apart
    // from byte 24.
    putBe32(b, 20, plan.fault == DiscImageFault::hugeHeaderCount ? 0xFFFFFFFF : 3);
    const uint32_t pairs[3][2] = {
        {0x000002FF, 0x120},           // some other header first
        {0x00010100, 0},               // and one held in its value
        {0x00040006, kExecutionInfoAt} // the execution info
    };
    for (size_t i = 0; i < 3; ++i) {
        putBe32(b, 24 + i * 8, pairs[i][0]);
        putBe32(b, 28 + i * 8, pairs[i][1]);
    }
    putBe32(b, kExecutionInfoAt + 0, 0x12345678); // media id
    putBe32(b, kExecutionInfoAt + 4, 0x00000001); // version
    putBe32(b, kExecutionInfoAt + 12, plan.titleId);
    b[kExecutionInfoAt + 18] = plan.discNumber;
    b[kExecutionInfoAt + 19] = plan.discCount;
    return b;
}

Bytes xbe(const DiscImagePlan& plan)
{
    Bytes b(kExecutableBytes, 0);
    putText(b, 0, "XBEH");
    putLe32(b, 0x104, kXbeBase);
    // Stored as an address in memory, 0x10200; subtracting the base gives the file offset 0x200.
    putLe32(b, 0x118, kXbeBase + kCertificateAt);
    putLe32(b, kCertificateAt, 0x1D0); // certificate size
    putLe32(b, kCertificateAt + 0x08, plan.titleId);
    for (size_t i = 0; i < plan.titleName.size() && i < 40; ++i) {
        // Each character takes two bytes, and characters after the 40th are dropped. The cast to
        // uint8_t keeps a negative char from spreading its sign into the high byte.
        putLe16(b, kCertificateAt + 0x0C + i * 2, uint8_t(plan.titleName[i]));
    }
    putLe32(b, kCertificateAt + 0xA8, plan.certificateDisc);
    return b;
}

bool writeAt(int fd, uint64_t offset, const Bytes& bytes, std::string& error);

Bytes dataBin(const DiscImagePlan& plan)
{
    Bytes b(kDataBytes, 0x5A);
    if (plan.fault == DiscImageFault::changedByte) {
        // Turns 0x5A into 0xA5 at byte 2048 and keeps the size, so the change shows in the
        // contents alone.
        b[kDataBytes / 2] ^= 0xFF;
    }
    return b;
}

// The extra files' data, written a mebibyte at a time; a file without a
// seed stays a hole.
bool writeFiles(int fd, const DiscImagePlan& plan, std::string& error)
{
    constexpr size_t kPiece = 1u << 20;
    const std::vector<uint32_t> sectors = filesSectors(plan);
    Bytes piece;
    for (size_t i = 0; i < plan.files.size(); ++i) {
        const DiscImageFile& f = plan.files[i];
        // The skipped range reads as zeros because the file was truncated on opening and is given
        // its full length at the end.
        if (f.seed == 0) {
            continue;
        }
        uint64_t state = f.seed;
        const uint64_t start = plan.partitionOffset + uint64_t(sectors[i]) * kSector;
        // The step uses the size of the piece just written, so the shorter last piece ends the
        // loop exactly at f.bytes.
        for (uint64_t done = 0; done < f.bytes; done += piece.size()) {
            piece.resize(std::min<uint64_t>(kPiece, f.bytes - done));
            // Each generator step yields eight bytes, and every piece but the last is a multiple
            // of eight, so the contents do not depend on the piece size.
            for (size_t k = 0; k < piece.size(); k += 8) {
                state ^= state << 13; // xorshift64
                state ^= state >> 7;
                state ^= state << 17;
                for (size_t j = 0; j < 8 && k + j < piece.size(); ++j) {
                    piece[k + j] = uint8_t(state >> (8 * j));
                }
            }
            if (!writeAt(fd, start + done, piece, error)) {
                return false;
            }
        }
    }
    return true;
}

// Repeats until all bytes are out, since pwrite may write fewer than asked or be interrupted by a
// signal. It takes an explicit offset, so regions do not depend on a shared file position.
bool writeAt(int fd, uint64_t offset, const Bytes& bytes, std::string& error)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put =
            pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(offset + done));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            error = std::strerror(errno);
            return false;
        }
        done += size_t(put);
    }
    return true;
}

} // namespace

// Matches the whole name, case included. "none" is a known name too, so an empty result means an
// unknown name, not the absence of a fault.
std::optional<DiscImageFault> discImageFaultNamed(std::string_view name)
{
    for (const DiscImageFaultDef& def : kDiscImageFaults) {
        if (name == def.name) {
            return def.fault;
        }
    }
    return std::nullopt;
}

uint64_t discImageDataEnd(const DiscImagePlan& plan)
{
    uint64_t end = (kEndSector + filesTableBytes(plan) / kSector) * kSector;
    const std::vector<uint32_t> sectors = filesSectors(plan);
    for (size_t i = 0; i < plan.files.size(); ++i) {
        // Takes the maximum because a file with its own sector may lie before an earlier one. The
        // end is not rounded up to a sector.
        end = std::max(end, uint64_t(sectors[i]) * kSector + plan.files[i].bytes);
    }
    return plan.partitionOffset + end;
}

bool writeDiscImage(const std::string& path, const DiscImagePlan& plan, std::string& error)
{
    // Truncation matters beyond replacing the file: old bytes would otherwise show through the
    // gaps that are not written.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    uint32_t used = 0;
    const Bytes root = rootTable(plan, used);
    const uint32_t rootBytes =
        plan.fault == DiscImageFault::namePastTable ? used : uint32_t(kSector);
    const uint64_t p = plan.partitionOffset;
    const Bytes media(kSector, 0xFF);
    // The chain stops at the first failed write, so `error` keeps that write's reason.
    const bool ok =
        writeAt(fd, p + kDescriptorSector * kSector, descriptor(plan, rootBytes), error) &&
        writeAt(fd, p + kRootSector * kSector, root, error) &&
        writeAt(fd, p + kExecutableSector * kSector,
                plan.executable == DiscImageExecutable::xex ? xex(plan) : xbe(plan), error) &&
        writeAt(fd, p + kDataSector * kSector, dataBin(plan), error) &&
        writeAt(fd, p + kMediaSector * kSector, media, error) &&
        writeAt(fd, p + kMusicSector * kSector, Bytes(kMusicBytes, 0x33), error) &&
        (plan.files.empty() || writeAt(fd, p + kEndSector * kSector, filesTable(plan), error)) &&
        writeFiles(fd, plan, error);
    const uint64_t size = plan.size.value_or(discImageDataEnd(plan));
    bool done = ok;
    // Runs after the writes so that it can extend a sparse tail or cut off data already written,
    // as plan.size asks.
    if (done && ftruncate(fd, off_t(size)) != 0) {
        error = path + ": " + std::strerror(errno);
        done = false;
    }
    // Closes the file even after a failure, but reports a close error only if nothing failed
    // earlier, so the first reason is kept.
    if (close(fd) != 0 && done) {
        error = path + ": " + std::strerror(errno);
        done = false;
    }
    return done;
}
