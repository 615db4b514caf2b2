#include "tasks/disc_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unordered_set>
#include <vector>

namespace {

constexpr uint64_t kSectorBytes = 2048;
// The volume descriptor: partition sector 32, one sector long, the magic
// at its start and again near its end.
constexpr uint64_t kDescriptorOffset = 32 * kSectorBytes;
constexpr size_t kDescriptorBytes = kSectorBytes;
constexpr std::string_view kVolumeMagic = "MICROSOFT*XBOX*MEDIA";
constexpr size_t kSecondMagicAt = 0x7EC;
constexpr size_t kRootSectorAt = 20;
constexpr size_t kRootSizeAt = 24;

// A directory entry: left and right offsets (u16, 4-byte units), start
// sector, size, attributes, name length, then the name.
constexpr size_t kEntryHeaderBytes = 14;
constexpr uint8_t kDirectoryAttribute = 0x10;
// The most of the root directory that is read; a real one is a few
// sectors. Entries beyond it are not looked at.
constexpr size_t kRootReadBytes = 256 * 1024;

// default.xex: magic, module flags, PE data offset, reserved, security
// info offset, optional header count (big-endian u32s), then the
// (key, value) pairs.
constexpr std::string_view kXexMagic = "XEX2";
constexpr size_t kXexCountAt = 20;
constexpr size_t kXexPairsAt = 24;
constexpr size_t kXexHeaderReadBytes = 64 * 1024;
constexpr uint32_t kXexExecutionInfoKey = 0x00040006;
constexpr size_t kExecutionInfoBytes = 24;
constexpr size_t kExecTitleIdAt = 12;
constexpr size_t kExecDiscNumberAt = 18;
constexpr size_t kExecDiscCountAt = 19;

// default.xbe: little-endian; addresses are the base address plus the
// file offset.
constexpr std::string_view kXbeMagic = "XBEH";
constexpr size_t kXbeBaseAt = 0x104;
constexpr size_t kXbeCertificateAddressAt = 0x118;
constexpr size_t kXbeHeaderBytes = kXbeCertificateAddressAt + 4;
constexpr size_t kCertTitleIdAt = 0x08;
constexpr size_t kCertTitleNameAt = 0x0C;
constexpr size_t kCertTitleNameChars = 40;
constexpr size_t kCertDiscAt = 0xA8;
constexpr size_t kCertificateBytes = kCertDiscAt + 4;

uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t le16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

bool startsWith(const std::vector<uint8_t>& bytes, size_t at, std::string_view text)
{
    return at <= bytes.size() && bytes.size() - at >= text.size() &&
           std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

// Whether [start, start + length) lies inside a file of `size` bytes,
// without overflowing.
bool fitsIn(uint64_t start, uint64_t length, uint64_t size)
{
    return start <= size && length <= size - start;
}

// Reads of one image, within the budget. A read that would pass the end
// of the file or the budget is refused before anything is read.
struct Reader {
    const DiscSource& source;
    size_t spent = 0;
    bool failed = false; // the source could not deliver bytes it has
    size_t budget = kDiscReadBudget;
};

enum class Got : uint8_t { bytes, pastEnd, overBudget, failed };

Got readBytes(Reader& reader, uint64_t offset, size_t count, std::vector<uint8_t>& into)
{
    if (!fitsIn(offset, count, reader.source.size)) {
        return Got::pastEnd;
    }
    if (count > reader.budget - reader.spent) {
        return Got::overBudget;
    }
    reader.spent += count;
    into.assign(count, 0);
    if (count > 0 && !reader.source.readAt(reader.source.context, offset, into.data(), count)) {
        reader.failed = true;
        return Got::failed;
    }
    return Got::bytes;
}

// One entry of the root directory that matters here.
struct DirEntry {
    uint32_t sector = 0;
    uint32_t size = 0;
    bool isDirectory = false;
};

// The root directory as far as it was read.
struct RootScan {
    bool cutOff = false; // the table or an entry's data runs past the file
    std::optional<DirEntry> xex;
    std::optional<DirEntry> xbe;
};

bool sameNameIgnoringCase(const uint8_t* name, size_t length, std::string_view wanted)
{
    if (length != wanted.size()) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        const uint8_t c = name[i];
        const uint8_t lower = c >= 'A' && c <= 'Z' ? uint8_t(c - 'A' + 'a') : c;
        if (lower != uint8_t(wanted[i])) {
            return false;
        }
    }
    return true;
}

// Walks the binary tree of the root table without recursion: every entry
// is visited at most once (a loop, an entry pointing at itself or back up,
// ends there), and an entry is taken only when its header and name lie
// inside the table. Subdirectories are checked to lie inside the file but
// never entered.
void scanRoot(const std::vector<uint8_t>& table, uint64_t partition, uint64_t fileSize,
              RootScan& scan)
{
    const size_t slots = table.size() / 4;
    std::vector<bool> visited(slots, false);
    std::vector<uint32_t> pending{0};
    while (!pending.empty()) {
        const uint32_t slot = pending.back();
        pending.pop_back();
        if (slot >= slots || visited[slot]) {
            continue;
        }
        visited[slot] = true;
        const size_t at = size_t(slot) * 4;
        if (table.size() - at < kEntryHeaderBytes) {
            continue;
        }
        const uint8_t* entry = table.data() + at;
        if (le32(entry) == 0xFFFFFFFF) {
            continue; // unused space, not an entry
        }
        const size_t nameLength = entry[13];
        if (nameLength == 0 || table.size() - at - kEntryHeaderBytes < nameLength) {
            continue; // a name running past the table: nothing of it is trusted
        }
        DirEntry found{le32(entry + 4), le32(entry + 8), (entry[12] & kDirectoryAttribute) != 0};
        const uint64_t dataStart = partition + uint64_t(found.sector) * kSectorBytes;
        if (!fitsIn(dataStart, found.size, fileSize)) {
            scan.cutOff = true;
        }
        const uint8_t* name = entry + kEntryHeaderBytes;
        if (!found.isDirectory) {
            if (!scan.xex && sameNameIgnoringCase(name, nameLength, "default.xex")) {
                scan.xex = found;
            } else if (!scan.xbe && sameNameIgnoringCase(name, nameLength, "default.xbe")) {
                scan.xbe = found;
            }
        }
        for (const uint16_t next : {le16(entry), le16(entry + 2)}) {
            if (next != 0) {
                pending.push_back(next);
            }
        }
    }
}

// Reads default.xex's execution info into `identity`; false when the file
// is not one or does not hold it.
bool readXex(Reader& reader, uint64_t start, uint32_t size, DiscIdentity& identity)
{
    std::vector<uint8_t> header;
    const size_t headerBytes = std::min<size_t>(size, kXexHeaderReadBytes);
    if (headerBytes < kXexPairsAt || readBytes(reader, start, headerBytes, header) != Got::bytes ||
        !startsWith(header, 0, kXexMagic)) {
        return false;
    }
    // The count is only a claim: the pairs read are those that lie inside
    // what was read.
    const uint64_t claimed = be32(header.data() + kXexCountAt);
    const uint64_t pairs = std::min<uint64_t>(claimed, (header.size() - kXexPairsAt) / 8);
    for (uint64_t i = 0; i < pairs; ++i) {
        const uint8_t* pair = header.data() + kXexPairsAt + i * 8;
        if (be32(pair) != kXexExecutionInfoKey) {
            continue;
        }
        const uint32_t infoAt = be32(pair + 4);
        std::vector<uint8_t> info;
        if (!fitsIn(infoAt, kExecutionInfoBytes, size) ||
            readBytes(reader, start + infoAt, kExecutionInfoBytes, info) != Got::bytes) {
            return false;
        }
        identity.executable = DiscExecutable::xex;
        identity.hasTitleId = true;
        identity.titleId = be32(info.data() + kExecTitleIdAt);
        const uint8_t number = info[kExecDiscNumberAt];
        const uint8_t count = info[kExecDiscCountAt];
        // A disc number that cannot be right says nothing.
        if (number >= 1 && count >= 1 && number <= count) {
            identity.discNumber = number;
            identity.discCount = count;
        }
        return true;
    }
    return false;
}

void appendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The certificate's title name: UTF-16LE up to the first NUL. Unpaired
// surrogates become U+FFFD and control characters are dropped, so the
// name is always text that can be shown.
std::string titleNameFrom(const uint8_t* units)
{
    std::string name;
    for (size_t i = 0; i < kCertTitleNameChars; ++i) {
        uint32_t c = le16(units + i * 2);
        if (c == 0) {
            break;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < kCertTitleNameChars) {
            const uint32_t low = le16(units + (i + 1) * 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            continue;
        }
        appendUtf8(name, c);
    }
    return name;
}

// Reads default.xbe's certificate into `identity`; false when the file is
// not one or its certificate lies outside it.
bool readXbe(Reader& reader, uint64_t start, uint32_t size, DiscIdentity& identity)
{
    std::vector<uint8_t> header;
    if (size < kXbeHeaderBytes || readBytes(reader, start, kXbeHeaderBytes, header) != Got::bytes ||
        !startsWith(header, 0, kXbeMagic)) {
        return false;
    }
    const uint32_t base = le32(header.data() + kXbeBaseAt);
    const uint32_t address = le32(header.data() + kXbeCertificateAddressAt);
    if (address < base) {
        return false;
    }
    const uint32_t certAt = address - base;
    std::vector<uint8_t> cert;
    if (!fitsIn(certAt, kCertificateBytes, size) ||
        readBytes(reader, start + certAt, kCertificateBytes, cert) != Got::bytes) {
        return false;
    }
    identity.executable = DiscExecutable::xbe;
    identity.hasTitleId = true;
    identity.titleId = le32(cert.data() + kCertTitleIdAt);
    identity.titleName = titleNameFrom(cert.data() + kCertTitleNameAt);
    identity.hasCertificateDisc = true;
    identity.certificateDisc = le32(cert.data() + kCertDiscAt);
    return true;
}

// What the descriptor at one layout's place says.
enum class Descriptor : uint8_t { absent, cutOff, present };

Descriptor readDescriptor(Reader& reader, uint64_t partition, std::vector<uint8_t>& into)
{
    const uint64_t at = partition + kDescriptorOffset;
    switch (readBytes(reader, at, kDescriptorBytes, into)) {
    case Got::bytes:
        return startsWith(into, 0, kVolumeMagic) && startsWith(into, kSecondMagicAt, kVolumeMagic)
                   ? Descriptor::present
                   : Descriptor::absent;
    case Got::pastEnd: {
        // The file ends inside the descriptor: cut off when what is left
        // of it starts with the magic.
        const uint64_t size = reader.source.size;
        if (at < size && size - at >= kVolumeMagic.size() &&
            readBytes(reader, at, kVolumeMagic.size(), into) == Got::bytes &&
            startsWith(into, 0, kVolumeMagic)) {
            return Descriptor::cutOff;
        }
        return Descriptor::absent;
    }
    case Got::overBudget:
    case Got::failed:
        break;
    }
    return Descriptor::absent;
}

// The partition at `partition` has a descriptor: reads its root directory
// and executable.
void readPartition(Reader& reader, uint64_t partition, const std::vector<uint8_t>& descriptor,
                   DiscIdentity& identity)
{
    const uint64_t fileSize = reader.source.size;
    const uint64_t rootStart =
        partition + uint64_t(le32(descriptor.data() + kRootSectorAt)) * kSectorBytes;
    const uint32_t rootSize = le32(descriptor.data() + kRootSizeAt);
    if (!fitsIn(rootStart, rootSize, fileSize)) {
        identity.kind = DiscKind::cutOff;
        return;
    }
    std::vector<uint8_t> table;
    if (readBytes(reader, rootStart, std::min<size_t>(rootSize, kRootReadBytes), table) !=
        Got::bytes) {
        return;
    }
    RootScan scan;
    scanRoot(table, partition, fileSize, scan);
    if (scan.cutOff) {
        identity.kind = DiscKind::cutOff;
        return;
    }
    const bool fromXex =
        scan.xex && readXex(reader, partition + uint64_t(scan.xex->sector) * kSectorBytes,
                            scan.xex->size, identity);
    if (!fromXex && scan.xbe) {
        readXbe(reader, partition + uint64_t(scan.xbe->sector) * kSectorBytes, scan.xbe->size,
                identity);
    }
}

// The walk of the whole file system: every directory table is read once
// (a directory named twice, or one naming itself or an ancestor, is
// entered only the first time), an entry counts only when its header and
// name lie inside one sector of its table, as the disc format lays them
// out, and a directory's table or a file's data that runs past the end of
// the image is noted, never read.
struct PendingDirectory {
    uint64_t start = 0; // of its table in the image
    uint32_t size = 0;
    std::string prefix; // "" for the root, "media/" below it
};

// A name that can stand in a path: no "/", no control characters, not "."
// or "..". Any other is skipped, so no entry can pose as another path.
bool isPathName(const uint8_t* name, size_t length)
{
    if ((length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.')) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (name[i] == '/' || name[i] < 0x20 || name[i] == 0x7F) {
            return false;
        }
    }
    return true;
}

// Reads one directory's entries into `walk` and its subdirectories onto
// `pending`; false when a limit was reached.
bool walkTable(const std::vector<uint8_t>& table, const PendingDirectory& dir, uint64_t partition,
               uint64_t fileSize, std::vector<PendingDirectory>& pending, DiscWalk& walk)
{
    const size_t slots = table.size() / 4;
    std::vector<bool> visited(slots, false);
    std::vector<uint32_t> next{0};
    while (!next.empty()) {
        const uint32_t slot = next.back();
        next.pop_back();
        if (slot >= slots || visited[slot]) {
            continue;
        }
        visited[slot] = true;
        const size_t at = size_t(slot) * 4;
        const size_t sectorLeft = kSectorBytes - at % kSectorBytes;
        if (std::min(table.size() - at, sectorLeft) < kEntryHeaderBytes) {
            continue;
        }
        const uint8_t* entry = table.data() + at;
        if (le32(entry) == 0xFFFFFFFF) {
            continue;
        }
        const size_t nameLength = entry[13];
        if (nameLength == 0 ||
            std::min(table.size() - at, sectorLeft) - kEntryHeaderBytes < nameLength) {
            continue; // a name past its sector: nothing of the entry is trusted
        }
        for (const uint16_t child : {le16(entry), le16(entry + 2)}) {
            if (child != 0) {
                next.push_back(child);
            }
        }
        const uint8_t* name = entry + kEntryHeaderBytes;
        if (!isPathName(name, nameLength)) {
            continue;
        }
        const uint64_t start = partition + uint64_t(le32(entry + 4)) * kSectorBytes;
        const uint32_t size = le32(entry + 8);
        const bool inside = fitsIn(start, size, fileSize);
        std::string path =
            dir.prefix + std::string(reinterpret_cast<const char*>(name), nameLength);
        if (path.size() > kDiscWalkMaxPathBytes) {
            continue;
        }
        // Every entry kept holds its whole path: the total is bounded, so a
        // tree of deep names cannot grow the walk's memory without end.
        walk.pathBytes += path.size();
        if (++walk.entries > kDiscWalkMaxFiles || walk.pathBytes > kDiscWalkMaxPathTotal) {
            return false;
        }
        if ((entry[12] & kDirectoryAttribute) != 0) {
            if (!inside) {
                walk.cutOff = true;
            } else if (size > 0) {
                pending.push_back({start, size, path + "/"});
            }
            continue;
        }
        walk.cutOff = walk.cutOff || !inside;
        walk.files.push_back({std::move(path), start, size, inside});
    }
    return true;
}

} // namespace

bool readDiscFileAt(const void* context, uint64_t offset, uint8_t* into, size_t count)
{
    const DiscFile& file = *static_cast<const DiscFile*>(context);
    size_t done = 0;
    while (done < count) {
        const ssize_t got = file.read(file.fd, into + done, count - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // An error, or a file that shrank since it was measured.
            file.error = got < 0 ? errno : EIO;
            return false;
        }
        done += size_t(got);
    }
    return true;
}

namespace {

struct Memory {
    const uint8_t* data;
    size_t size;
};

bool readFromMemory(const void* context, uint64_t offset, uint8_t* into, size_t count)
{
    const Memory& memory = *static_cast<const Memory*>(context);
    if (!fitsIn(offset, count, memory.size)) {
        return false;
    }
    std::memcpy(into, memory.data + offset, count);
    return true;
}

} // namespace

DiscIdentity identifyDisc(const DiscSource& source)
{
    DiscIdentity identity;
    identity.fileBytes = source.size;
    Reader reader{source};
    std::vector<uint8_t> descriptor;
    for (const DiscLayoutDef& def : kDiscLayouts) {
        const Descriptor found = readDescriptor(reader, def.partitionOffset, descriptor);
        if (reader.failed) {
            break;
        }
        if (found == Descriptor::absent) {
            continue;
        }
        identity.layout = def.layout;
        identity.kind = found == Descriptor::present ? DiscKind::xbox : DiscKind::cutOff;
        if (found == Descriptor::present) {
            readPartition(reader, def.partitionOffset, descriptor, identity);
        }
        break;
    }
    if (reader.failed) {
        // Evidence that could not be read is no evidence.
        DiscIdentity unread;
        unread.fileBytes = source.size;
        unread.failure = failureSaying("read error");
        return unread;
    }
    if (identity.kind == DiscKind::unreadable) {
        identity.kind = DiscKind::notXbox;
    }
    return identity;
}

DiscWalk walkDisc(const DiscSource& source)
{
    DiscWalk walk;
    Reader reader{source};
    reader.budget = kDiscWalkReadBudget;
    std::vector<uint8_t> descriptor;
    std::optional<uint64_t> partition;
    for (const DiscLayoutDef& def : kDiscLayouts) {
        if (readDescriptor(reader, def.partitionOffset, descriptor) == Descriptor::present) {
            walk.layout = def.layout;
            partition = def.partitionOffset;
            break;
        }
        if (reader.failed) {
            break;
        }
    }
    if (reader.failed) {
        walk.result = DiscWalkResult::readError;
        return walk;
    }
    if (!partition) {
        walk.result = DiscWalkResult::notXbox;
        return walk;
    }
    const uint64_t rootStart =
        *partition + uint64_t(le32(descriptor.data() + kRootSectorAt)) * kSectorBytes;
    const uint32_t rootSize = le32(descriptor.data() + kRootSizeAt);
    std::vector<PendingDirectory> pending;
    if (fitsIn(rootStart, rootSize, source.size)) {
        pending.push_back({rootStart, rootSize, ""});
    } else {
        walk.cutOff = true;
    }
    std::unordered_set<uint64_t> entered;
    std::vector<uint8_t> table;
    while (!pending.empty()) {
        const PendingDirectory dir = std::move(pending.back());
        pending.pop_back();
        if (!entered.insert(dir.start).second) {
            continue; // a loop, or a table named twice
        }
        if (dir.size > kDiscWalkMaxTableBytes) {
            walk.result = DiscWalkResult::tooLarge;
            return walk;
        }
        const Got got = readBytes(reader, dir.start, dir.size, table);
        if (got == Got::failed) {
            walk.result = DiscWalkResult::readError;
            return walk;
        }
        if (got != Got::bytes || !walkTable(table, dir, *partition, source.size, pending, walk)) {
            walk.result = DiscWalkResult::tooLarge;
            return walk;
        }
    }
    walk.result = DiscWalkResult::walked;
    return walk;
}

DiscIdentity identifyDiscFile(const std::string& path)
{
    DiscIdentity identity;
    // O_NONBLOCK: a FIFO at the path must not hold the reader.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        identity.failure = lastSystemFailure();
        return identity;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        identity.failure = lastSystemFailure();
    } else if (!S_ISREG(info.st_mode)) {
        identity.failure = failureSaying("not a regular file");
    } else {
        const DiscFile file{fd, 0, ::pread};
        identity = identifyDisc({uint64_t(info.st_size), readDiscFileAt, &file});
        if (file.error != 0) {
            identity.failure = systemFailure(file.error);
        }
    }
    close(fd);
    return identity;
}

DiscIdentity identifyDiscBytes(const uint8_t* data, size_t size)
{
    const Memory memory{data, size};
    return identifyDisc({size, readFromMemory, &memory});
}

std::string titleIdText(uint32_t titleId)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08X", unsigned(titleId));
    return text;
}

bool parseTitleId(std::string_view text, uint32_t* titleId)
{
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > 8) {
        return false;
    }
    uint32_t value = 0;
    for (const char c : text) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) {
            return false;
        }
        value = value << 4 | uint32_t(digit);
    }
    *titleId = value;
    return true;
}

DiscWarning discWarning(const DiscIdentity& identity, std::string_view expectedTitleId)
{
    switch (identity.kind) {
    case DiscKind::unreadable:
        return DiscWarning::none; // a failed read is no evidence
    case DiscKind::notXbox:
        return DiscWarning::notXbox;
    case DiscKind::cutOff:
        return DiscWarning::cutOff;
    case DiscKind::xbox:
        break;
    }
    if (identity.discNumber != 0 && identity.discNumber != 2) {
        return DiscWarning::otherDisc;
    }
    uint32_t expected = 0;
    if (identity.hasTitleId && parseTitleId(expectedTitleId, &expected) &&
        identity.titleId != expected) {
        return DiscWarning::otherTitle;
    }
    return DiscWarning::none;
}
