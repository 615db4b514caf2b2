// The disc reader on small images written by the one image helper: every
// layout, both executables, which disc of a set, and every way an image
// can be broken or cut short, each of which must give one of the answers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "tasks/disc_identity.h"
#include "test_support.h"

namespace {

// Turns small image plans into files on disk, has the disc reader identify them, and compares the
// identity that comes back with a table row. The plan helpers start from the default plan and
// change a few fields, so a row's answer shows the effect of what its helper set. The reader is
// entered by path, by bytes in memory and by a read callback, the last so that tests can count
// reads or make them fail. The resulting identity then goes to discWarning with an expected title,
// which decides whether there is anything to warn about. The parsing and writing of title ids is
// tested on its own at the end.
constexpr uint64_t kXboxDump = 0x18300000;
constexpr uint64_t kX360Dump = 0xFD90000;
constexpr uint64_t kX360LaterDump = 0x2080000;

// The default plan reads back as disc 2 of 2 of title 5A440002, so rows built on it expect those
// values wherever the executable can be reached.
DiscImagePlan plan(uint64_t offset = 0)
{
    DiscImagePlan s;
    s.partitionOffset = offset;
    return s;
}

// The pair goes into the plan unchecked, so impossible ones such as 3 of 2 can be written to see
// what the reader makes of them.
DiscImagePlan withDisc(uint8_t number, uint8_t count)
{
    DiscImagePlan s;
    s.discNumber = number;
    s.discCount = count;
    return s;
}

DiscImagePlan withFault(DiscImageFault fault)
{
    DiscImagePlan s;
    s.fault = fault;
    return s;
}

// The size is that of the whole file, partition offset included. A small one cuts the contents
// off, 0 gives an empty file, and one past the contents makes the file longer.
DiscImagePlan withSize(uint64_t size, uint64_t offset = 0)
{
    DiscImagePlan s = plan(offset);
    s.size = size;
    return s;
}

// The certificate's disc number is kept apart from discNumber and discCount: a row that sets it to
// 1 still expects 0 of 0.
DiscImagePlan xbe(uint32_t titleId, const char* name, uint32_t certificateDisc)
{
    DiscImagePlan s;
    s.executable = DiscImageExecutable::xbe;
    s.titleId = titleId;
    s.titleName = name;
    s.certificateDisc = certificateDisc;
    return s;
}

struct IdentityCase {
    const char* name;
    DiscImagePlan image;
    DiscKind kind;
    // Compared unless the kind is notXbox; such rows carry plain as a filler.
    DiscLayout layout;
    DiscExecutable executable;
    // The test derives the expected hasTitleId from this value, so a row cannot stand for an image
    // whose title id was read and is zero.
    uint32_t titleId; // 0: none read
    // 0 together with a count of 0 means that the disc number is not known.
    uint8_t discNumber;
    uint8_t discCount;
};

const DiscImagePlan kDisc2 = plan();

// Sizes are counted in sectors of 2048 bytes. 0x10000 is sector 32, so 0x10000 + 100 leaves 100
// bytes of the descriptor, and 34 * 2048 + 10 = 69642 ends ten bytes into sector 34. 46 * 2048 -
// 1000 = 93208 loses just the tail of the last file, yet the answer is still cutOff with no
// executable or title. The dump that stops early is 0x10000000 bytes long, less than its partition
// offset of 0x18300000, so no descriptor can be found in it.
const IdentityCase kCases[] = {
    // Each layout, found at its own offset (the others hold nothing).
    {"plain image", plan(0), DiscKind::xbox, DiscLayout::plain, DiscExecutable::xex, 0x5A440002, 2,
     2},
    {"original Xbox dump", plan(kXboxDump), DiscKind::xbox, DiscLayout::xboxDump,
     DiscExecutable::xex, 0x5A440002, 2, 2},
    {"Xbox 360 dump", plan(kX360Dump), DiscKind::xbox, DiscLayout::x360Dump, DiscExecutable::xex,
     0x5A440002, 2, 2},
    {"later Xbox 360 dump", plan(kX360LaterDump), DiscKind::xbox, DiscLayout::x360LaterDump,
     DiscExecutable::xex, 0x5A440002, 2, 2},
    // Which disc of a set default.xex says.
    {"disc 1 of 2", withDisc(1, 2), DiscKind::xbox, DiscLayout::plain, DiscExecutable::xex,
     0x5A440002, 1, 2},
    {"disc 1 of 1", withDisc(1, 1), DiscKind::xbox, DiscLayout::plain, DiscExecutable::xex,
     0x5A440002, 1, 1},
    {"disc 3 of 2 says nothing", withDisc(3, 2), DiscKind::xbox, DiscLayout::plain,
     DiscExecutable::xex, 0x5A440002, 0, 0},
    {"disc 0 of 0 says nothing", withDisc(0, 0), DiscKind::xbox, DiscLayout::plain,
     DiscExecutable::xex, 0x5A440002, 0, 0},
    // An original Xbox executable: its title, never a disc of a set.
    {"default.xbe", xbe(0x4D530004, "Demo Game", 1), DiscKind::xbox, DiscLayout::plain,
     DiscExecutable::xbe, 0x4D530004, 0, 0},
    // No descriptor where it should be.
    {"no descriptor", withFault(DiscImageFault::noDescriptor), DiscKind::notXbox, DiscLayout::plain,
     DiscExecutable::none, 0, 0, 0},
    {"only the first magic", withFault(DiscImageFault::onlyFirstMagic), DiscKind::notXbox,
     DiscLayout::plain, DiscExecutable::none, 0, 0, 0},
    {"only the second magic", withFault(DiscImageFault::onlySecondMagic), DiscKind::notXbox,
     DiscLayout::plain, DiscExecutable::none, 0, 0, 0},
    {"zero-length file", withSize(0), DiscKind::notXbox, DiscLayout::plain, DiscExecutable::none, 0,
     0, 0},
    // Cut short: the descriptor, the root or a listed file past the end.
    {"root outside the file", withFault(DiscImageFault::rootOutside), DiscKind::cutOff,
     DiscLayout::plain, DiscExecutable::none, 0, 0, 0},
    {"ends inside the descriptor", withSize(0x10000 + 100), DiscKind::cutOff, DiscLayout::plain,
     DiscExecutable::none, 0, 0, 0},
    {"ends before the executable", withSize(34 * 2048 + 10), DiscKind::cutOff, DiscLayout::plain,
     DiscExecutable::none, 0, 0, 0},
    {"ends inside the last file", withSize(46 * 2048 - 1000), DiscKind::cutOff, DiscLayout::plain,
     DiscExecutable::none, 0, 0, 0},
    // A dump that stops before its partition shows nothing of Xbox.
    {"dump ending before its partition", withSize(0x10000000, kXboxDump), DiscKind::notXbox,
     DiscLayout::plain, DiscExecutable::none, 0, 0, 0},
    // Broken directories and executables: an answer, and what can be read.
    {"entry pointing at itself", withFault(DiscImageFault::entryPointsAtItself), DiscKind::xbox,
     DiscLayout::plain, DiscExecutable::xex, 0x5A440002, 2, 2},
    {"entry pointing back up", withFault(DiscImageFault::entryPointsBackUp), DiscKind::xbox,
     DiscLayout::plain, DiscExecutable::xex, 0x5A440002, 2, 2},
    {"name length past the table", withFault(DiscImageFault::namePastTable), DiscKind::xbox,
     DiscLayout::plain, DiscExecutable::xex, 0x5A440002, 2, 2},
    {"entry in the unused space", withFault(DiscImageFault::entryInUnusedSpace), DiscKind::xbox,
     DiscLayout::plain, DiscExecutable::xex, 0x5A440002, 2, 2},
    {"default.xex missing", withFault(DiscImageFault::noExecutable), DiscKind::xbox,
     DiscLayout::plain, DiscExecutable::none, 0, 0, 0},
    {"header count 0xFFFFFFFF", withFault(DiscImageFault::hugeHeaderCount), DiscKind::xbox,
     DiscLayout::plain, DiscExecutable::xex, 0x5A440002, 2, 2},
    // A whole dual-layer dump: 8 GB, sparse.
    {"8 GB sparse image", withSize(8ull << 30, kXboxDump), DiscKind::xbox, DiscLayout::xboxDump,
     DiscExecutable::xex, 0x5A440002, 2, 2},
};

// Reads through the file and adds up what was read.
struct CountedFile {
    // Borrowed: the test that opens the descriptor also closes it.
    int fd;
    size_t bytes = 0;
    size_t reads = 0;
};

// The reader's callback form: the context comes back as a const void pointer, and the result says
// whether the full count arrived.
bool countedRead(const void* context, uint64_t offset, uint8_t* into, size_t count)
{
    // Casting const away is allowed because the CountedFile behind the pointer was not declared
    // const; the counters could not change otherwise.
    auto& file = *const_cast<CountedFile*>(static_cast<const CountedFile*>(context));
    // Counted before the read, so a request that fails or comes back short weighs on the budget
    // too.
    file.bytes += count;
    ++file.reads;
    // A short read and an error both become false, so a request running past the end of the file
    // never passes as a success with stale bytes. pread takes its own offset, so the order of the
    // requests does not matter.
    return pread(file.fd, into, count, off_t(offset)) == ssize_t(count);
}

// Reads each image twice, first by path for the answer and then through the counting callback for
// the cost.
TEST(DiscIdentity, EachImageGivesItsAnswer)
{
    TempDir dir;
    for (const IdentityCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // All rows write to the same path, so each image takes the place of the one before and
        // must be read before the next row.
        const std::string path = makeDiscImage(dir.path + "/disc.iso", c.image);
        const DiscIdentity id = identifyDiscFile(path);
        EXPECT_EQ(id.kind, c.kind);
        if (c.kind != DiscKind::notXbox) {
            EXPECT_EQ(id.layout, c.layout);
        }
        EXPECT_EQ(id.executable, c.executable);
        // A title id of 0 in the row means none was read, so the flag and the value are checked
        // together.
        EXPECT_EQ(id.hasTitleId, c.titleId != 0);
        EXPECT_EQ(id.titleId, c.titleId);
        EXPECT_EQ(id.discNumber, c.discNumber);
        EXPECT_EQ(id.discCount, c.discCount);
        // notXbox and cutOff are answers about the image, not failures to read it, so they leave
        // failure empty as well. The reason is streamed just when the check fails, which is when
        // failure holds a value.
        EXPECT_FALSE(id.failure) << id.failure->reason;

        // Whatever the image claims, the reader stays within its budget.
        CountedFile counted{open(path.c_str(), O_RDONLY)};
        ASSERT_GE(counted.fd, 0);
        struct stat info {};
        ASSERT_EQ(fstat(counted.fd, &info), 0);
        // The callback can only fetch bytes, so the size has to be handed over beside it.
        const DiscIdentity again = identifyDisc({uint64_t(info.st_size), countedRead, &counted});
        close(counted.fd);
        EXPECT_EQ(again.kind, c.kind);
        // The same limit holds for the 8 GB image and for the one claiming 0xFFFFFFFF headers, so
        // neither the file size nor a count in the image may drive how much is read.
        EXPECT_LE(counted.bytes, kDiscReadBudget);
    }
}

TEST(DiscIdentity, XbeGivesItsTitleNameAndCertificateDisc)
{
    TempDir dir;
    const DiscIdentity id = identifyDiscFile(
        makeDiscImage(dir.path + "/disc.iso", xbe(0x4D530004, "Demo Game: The Sequel", 7)));
    EXPECT_EQ(id.titleName, "Demo Game: The Sequel");
    EXPECT_TRUE(id.hasCertificateDisc);
    // 7 differs from the default plan's 2 of 2, so the value can have come from nowhere but the
    // certificate.
    EXPECT_EQ(id.certificateDisc, 7u);
    // Shown, never warned on: it is not a disc of a set as far as anyone knows.
    EXPECT_EQ(discWarning(id, ""), DiscWarning::none);
}

TEST(DiscIdentity, MemoryAndFileReadTheSame)
{
    TempDir dir;
    const std::string path = makeDiscImage(dir.path + "/disc.iso", withDisc(1, 2));
    const std::string bytes = readFile(path);
    // The reader gets a pointer and a length, so bytes has to stay alive and unchanged during the
    // call.
    const DiscIdentity id =
        identifyDiscBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(id.kind, DiscKind::xbox);
    EXPECT_EQ(id.discNumber, 1);
    EXPECT_EQ(id.discCount, 2);
}

// What cannot be read gives no evidence, and says why.
TEST(DiscIdentity, WhatCannotBeReadIsUnreadable)
{
    TempDir dir;
    const std::string folder = dir.path + "/folder.iso";
    makeDirs(folder);
    const std::string fifo = dir.path + "/fifo.iso";
    // Nothing ever opens the writing end, so a plain blocking open for reading would hang the test
    // here instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    struct Case {
        const char* name;
        std::string path;
        const char* problem;
    } cases[] = {
        {"missing", dir.path + "/missing.iso", "No such file or directory"},
        {"a folder", folder, "not a regular file"},
        // Opened without waiting for a writer.
        {"a FIFO", fifo, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DiscIdentity id = identifyDiscFile(c.path);
        EXPECT_EQ(id.kind, DiscKind::unreadable);
        // A missing failure is compared as an empty string, which fails the check without reading
        // an empty optional.
        EXPECT_EQ(id.failure ? id.failure->reason : "", c.problem);
        // A title is expected here, yet no warning follows: an unread title must not count as a
        // different one.
        EXPECT_EQ(discWarning(id, "5A440002"), DiscWarning::none);
    }
}

TEST(DiscIdentity, AnImageOnlyRootMayReadIsUnreadableToOthers)
{
    TempDir dir;
    const std::string path = makeDiscImage(dir.path + "/disc.iso", withDisc(1, 2));
    // Mode 0600 leaves reading to the owner alone. Root passes over permission bits, so the check
    // has to run as another user to be refused.
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    EXPECT_TRUE(holdsAsNobody([&] {
        // The conditions are joined into one bool for holdsAsNobody, with failure tested before
        // its reason is read.
        const DiscIdentity id = identifyDiscFile(path);
        return id.kind == DiscKind::unreadable && id.failure &&
               id.failure->reason == "Permission denied";
    }));
}

// A read that fails part way (a drive giving up) is no evidence either.
TEST(DiscIdentity, AReadThatFailsIsUnreadable)
{
    TempDir dir;
    const std::string bytes = readFile(makeDiscImage(dir.path + "/disc.iso", withDisc(1, 2)));
    // The number of the first read to fail: 1 fails at once, 3 lets two through. The last case
    // holds only while the reader needs at least three reads for this image.
    for (size_t failAt : {size_t(1), size_t(2), size_t(3)}) {
        SCOPED_TRACE(failAt);
        // Built anew for each failAt, so the count starts at 0. It refers to bytes rather than
        // copying it, so bytes must outlive it.
        struct Failing {
            const std::string& bytes;
            size_t failAt;
            size_t reads = 0;
        } source{bytes, failAt};
        // Captures nothing, which lets it serve as a plain function pointer; its state travels
        // through the context.
        auto read = [](const void* context, uint64_t offset, uint8_t* into, size_t count) {
            auto& s = *const_cast<Failing*>(static_cast<const Failing*>(context));
            // Once the limit is reached all later reads fail too, so trying again cannot turn the
            // failure into an answer.
            if (++s.reads >= s.failAt) {
                return false;
            }
            // Relies on the reader asking for ranges inside the size it was given.
            std::memcpy(into, s.bytes.data() + offset, count);
            return true;
        };
        const DiscIdentity id = identifyDisc({bytes.size(), read, &source});
        EXPECT_EQ(id.kind, DiscKind::unreadable);
        EXPECT_EQ(discWarning(id, ""), DiscWarning::none);
    }
}

struct WarningCase {
    const char* name;
    DiscImagePlan image;
    // Empty when there is no title to compare with.
    const char* expectedTitle;
    DiscWarning warning;
};

// The warning goes by the disc number and not the count: 2 of 2 and 2 of 3 pass, 1 of 2 and 1 of 1
// warn, and an unknown number passes. The titles are compared as numbers, so lower case and a 0x
// prefix still match. Without an executable there is no title to hold against the expected one, so
// that row stays silent.
const WarningCase kWarnings[] = {
    {"disc 2 of 2", withDisc(2, 2), "", DiscWarning::none},
    {"disc 2 of 3", withDisc(2, 3), "", DiscWarning::none},
    {"disc 1 of 2", withDisc(1, 2), "", DiscWarning::otherDisc},
    {"disc 1 of 1", withDisc(1, 1), "", DiscWarning::otherDisc},
    {"disc number unknown", withDisc(0, 0), "", DiscWarning::none},
    {"no executable", withFault(DiscImageFault::noExecutable), "5A440002", DiscWarning::none},
    {"not Xbox", withFault(DiscImageFault::noDescriptor), "", DiscWarning::notXbox},
    {"cut off", withFault(DiscImageFault::rootOutside), "", DiscWarning::cutOff},
    {"its title", withDisc(2, 2), "5a440002", DiscWarning::none},
    {"its title written 0x", withDisc(2, 2), "0x5A440002", DiscWarning::none},
    {"another title", withDisc(2, 2), "4D530004", DiscWarning::otherTitle},
    {"xbe of another title", xbe(0x4D530004, "Other", 2), "5A440002", DiscWarning::otherTitle},
    // A setting that is not a title id checks nothing.
    {"unusable title setting", withDisc(2, 2), "Z5A44", DiscWarning::none},
    // The disc number speaks before the title.
    {"disc 1 of another title", withDisc(1, 2), "4D530004", DiscWarning::otherDisc},
};

TEST(DiscWarning, WarnsOnEvidenceOnly)
{
    TempDir dir;
    for (const WarningCase& c : kWarnings) {
        SCOPED_TRACE(c.name);
        const DiscIdentity id = identifyDiscFile(makeDiscImage(dir.path + "/disc.iso", c.image));
        EXPECT_EQ(discWarning(id, c.expectedTitle), c.warning);
    }
}

// The 0x prefix does not count towards the eight digits: 0x5A440002 fits, while the nine digits of
// 5A4400021 would need 36 bits. Fewer digits are accepted, so 2 parses as the number 2.
TEST(TitleId, ParsedAndWritten)
{
    struct Case {
        const char* text;
        bool ok;
        uint32_t id;
    } cases[] = {
        {"5A440002", true, 0x5A440002},
        {"5a440002", true, 0x5A440002},
        {"0x5A440002", true, 0x5A440002},
        {"2", true, 2},
        {"", false, 0},          // nothing
        {"0x", false, 0},        // a prefix alone
        {"5A4400021", false, 0}, // nine digits do not fit
        {"5A44 002", false, 0},  // a space
        {"-5A44002", false, 0},  // a sign
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t id = 0;
        EXPECT_EQ(parseTitleId(c.text, &id), c.ok);
        // The number is checked on success alone; what a refused text leaves in id is not laid
        // down here.
        if (c.ok) {
            EXPECT_EQ(id, c.id);
        }
    }
    EXPECT_EQ(titleIdText(0x5A440002), "5A440002");
    // Writing pads to eight upper-case digits, so a short id such as 2 does not come back in the
    // form it was typed.
    EXPECT_EQ(titleIdText(0x2), "00000002");
}

} // namespace
