// The disc check on images written by the one image writer: a manifest is
// made from good images the way the porter's tool makes it, then images
// that are good, damaged in one way each, of another release or broken
// are checked against it. Reads go through the real file and a pread
// seam, which counts them, fails them or raises the stop flag.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <numeric>
#include <random>
#include <thread>

#include "core/util.h"
#include "tasks/disc_check.h"
#include "tasks/disc_check_keep.h"
#include "tasks/disc_hash.h"
#include "test_support.h"

namespace {

// Tests the disc check layer by layer: the directory walk, the hashing run over files, the whole
// check with its answer, and the store of kept answers that lets a later check skip the reading.
// Small builders return image plans, manifestOf turns plans into a manifest, and the tests compare
// a second image with it or feed hashDiscFiles from memory. The read seam works through
// process-wide globals, as the check reads on a thread of its own and can be handed no test
// object. A test therefore builds its images and manifest first, then constructs ReadSeam, which
// resets those globals, and sets its fail or stop knobs last.
constexpr uint64_t kGiB = 1ull << 30;

// Moves the whole file system to a byte offset, as in a full dump where other data comes first.
// Used for the manifest's image and for the checked one, so the two may also differ in offset
// alone.
DiscImagePlan at(uint64_t offset)
{
    DiscImagePlan p;
    p.partitionOffset = offset;
    return p;
}

// Everything but the one fault keeps its default, so an answer other than verified against a good
// image's manifest is owed to that fault.
DiscImagePlan faulty(DiscImageFault fault)
{
    DiscImagePlan p;
    p.fault = fault;
    return p;
}

// The title id goes into the executable's plan and also into the added file's entry, so two titles
// differ in more than their executable. The added file is found under files/ in the image, as the
// expected path files/extra.bin shows.
DiscImagePlan ofTitle(uint32_t titleId)
{
    DiscImagePlan p;
    p.titleId = titleId;
    p.files = {{"extra.bin", 10000, titleId}};
    return p;
}

// Sets the length of the image itself, not of a file in it. With 45 * 2048 + 100 = 92260 bytes the
// image ends 100 bytes into sector 45, which cuts music.bin short.
DiscImagePlan sized(uint64_t size)
{
    DiscImagePlan p;
    p.size = size;
    return p;
}

// Without a size the plan's size stays unset. The far file needs one given, 4 GiB + 4 MiB, so that
// its 1 MiB at 4 GiB + 32 KiB lies inside the image.
DiscImagePlan withFiles(std::vector<DiscImageFile> files, std::optional<uint64_t> size = {})
{
    DiscImagePlan p;
    p.files = std::move(files);
    p.size = size;
    return p;
}

DiscImagePlan xbePlan()
{
    DiscImagePlan p;
    p.executable = DiscImageExecutable::xbe;
    return p;
}

// Seams of the image reads. Only one test at a time installs them.
std::atomic<uint64_t> gBytesRead{0};
// Numbers the reads from 1 across all threads. The fail and stop knobs below compare against this
// count, and -1 turns a knob off.
std::atomic<int> gReads{0};
std::atomic<int> gReadsAfterStop{0};
std::atomic<int> gFailAfterReads{-1};
std::atomic<int> gStopAtRead{-1};
// A plain pointer, unlike its neighbours: it is set before the check starts and merely read while
// the check runs. The flag it points to belongs to the test and must outlive the reads.
std::atomic<bool>* gStopFlag = nullptr;
std::atomic<int> gReaderIoPriority{-1};
std::atomic<bool> gOtherThreadRead{false};
std::thread::id gTestThread;

// Stands in for pread and may run on the check's thread or the test's, so what it changes is
// atomic. The order of its steps matters: the stop flag is looked at before this same read may
// raise it, so the read that raises it is not counted as one after the stop.
ssize_t seamRead(int fd, void* into, size_t count, off_t offset)
{
    const int n = ++gReads;
    if (gStopFlag != nullptr && gStopFlag->load()) {
        ++gReadsAfterStop;
    }
    if (std::this_thread::get_id() != gTestThread) {
        gOtherThreadRead = true;
        // The arguments 1 and 0 ask for the I/O priority of the calling thread, so this has to run
        // here, on the reading thread. The test thread could not ask for it later without knowing
        // the reader's thread id.
        gReaderIoPriority = int(syscall(SYS_ioprio_get, 1, 0));
    }
    // The first gFailAfterReads reads go through and each later one fails: with 3, reads 1 to 3
    // succeed and read 4 returns -1 with EIO. With 0 the very first read fails.
    if (gFailAfterReads >= 0 && n > gFailAfterReads) {
        errno = EIO;
        return -1;
    }
    if (gStopAtRead >= 0 && n == gStopAtRead && gStopFlag != nullptr) {
        *gStopFlag = true;
    }
    const ssize_t got = ::pread(fd, into, count, offset);
    // An error's -1 must not be added: as an unsigned number it would wrap the count round.
    if (got > 0) {
        gBytesRead += uint64_t(got);
    }
    return got;
}

// Installs seamRead for one scope, and takes it out even when a failed ASSERT leaves the test
// early. Construct it on the test's thread, since that thread's id is what tells the check's own
// reader apart.
struct ReadSeam {
    ReadSeam()
    {
        gBytesRead = 0;
        gReads = 0;
        gReadsAfterStop = 0;
        gFailAfterReads = -1;
        gStopAtRead = -1;
        gStopFlag = nullptr;
        gReaderIoPriority = -1;
        gOtherThreadRead = false;
        gTestThread = std::this_thread::get_id();
        // Installed after the resets, so no read is counted against values left by an earlier
        // test.
        setDiscReadCall(seamRead);
    }
    ~ReadSeam()
    {
        setDiscReadCall(nullptr);
    }
};

// The expectations here do not end the test, so a bad scan is reported with the image's path and
// the release is returned all the same.
DiscRelease releaseOf(const std::string& image, const std::string& name)
{
    const DiscReleaseScan scan = scanDiscRelease(image, name);
    EXPECT_EQ(scan.problem, DiscCheckProblem::none) << image;
    EXPECT_FALSE(scan.cutOff) << image;
    return scan.release;
}

// The manifest of good images, one release each, as the tool writes it
// and the launcher reads it back.
DiscManifest manifestOf(const TempDir& dir, const std::vector<DiscImagePlan>& goods)
{
    DiscManifest made;
    // Releases are named by their place in the list, so goods[1] becomes "release 1". The expected
    // names in the case table rely on this.
    for (size_t i = 0; i < goods.size(); ++i) {
        const std::string path = dir.path + "/good" + std::to_string(i) + ".iso";
        makeDiscImage(path, goods[i]);
        made.releases.push_back(releaseOf(path, "release " + std::to_string(i)));
    }
    const DiscManifestParse parse = parseDiscManifest(formatDiscManifest(made));
    EXPECT_EQ(parse.problem, DiscManifestProblem::none);
    return parse.manifest;
}

// 0x200010 sectors of 2048 bytes come to 4 GiB + 32768.
constexpr uint32_t kFarSector = 0x200010; // past 4 GiB
// Widened before multiplying: in 32 bits the product would wrap to 32768, near the start of the
// image, and the flipped byte would land in the wrong place.
constexpr uint64_t kFarOffset = uint64_t(kFarSector) * 2048;
const DiscImageFile kFarFile{"far.bin", 1u << 20, 77, kFarSector};
// Larger than all the buffers together, so they are all used and reused.
const DiscImageFile kBigFile{"big.bin", 9u << 20, 5, 0};

// One image checked against one manifest. The fields from kind onwards are the expected answer;
// release and file are empty where the answer names none.
struct CheckCase {
    const char* name;
    // Their order gives the names release 0, release 1 and so on.
    std::vector<DiscImagePlan> goods; // the releases of the manifest
    DiscImagePlan image;
    // A byte flipped after writing, at this offset of the image (0: none).
    uint64_t flipAt;
    DiscCheckKind kind;
    std::string release;
    std::string file;
    DiscFileFault fault;
    DiscCheckProblem problem;
};

TEST(DiscCheck, AnswersForEachKindOfImage)
{
    // The default plan. Its executable is what picks the release, so a byte changed there gives an
    // unknown release, while a byte changed in another file gives a damaged one.
    const DiscImagePlan good;
    const DiscImagePlan second = ofTitle(0x5A440003);
    // Flip offsets are written as a sector start plus a place in the file. 46 * 2048 + 2048 + 5000
    // is byte 5000 of sector 47, where the first added file begins, and 47 * 2048 + (9u << 20) - 3
    // is the third byte from the end of the 9 MiB file there. 34 * 2048 + 1000 falls in the
    // executable. A change to the image writer's layout would move these places.
    const CheckCase cases[] = {
        {"a good plain image",
         {good},
         good,
         0,
         DiscCheckKind::verified,
         "release 0",
         "",
         DiscFileFault::none,
         DiscCheckProblem::none},
        {"a good original Xbox dump",
         {at(0x18300000)},
         at(0x18300000),
         0,
         DiscCheckKind::verified,
         "release 0",
         "",
         DiscFileFault::none,
         DiscCheckProblem::none},
        {"a good Xbox 360 dump",
         {at(0xFD90000)},
         at(0xFD90000),
         0,
         DiscCheckKind::verified,
         "release 0",
         "",
         DiscFileFault::none,
         DiscCheckProblem::none},
        {"a good dump of the later layout",
         {at(0x2080000)},
         at(0x2080000),
         0,
         DiscCheckKind::verified,
         "release 0",
         "",
         DiscFileFault::none,
         DiscCheckProblem::none},
        {"a good image of an original Xbox game",
         {xbePlan()},
         xbePlan(),
         0,
         DiscCheckKind::verified,
         "release 0",
         "",
         DiscFileFault::none,
         DiscCheckProblem::none},
        {"a plain image against its dump's manifest",
         {at(0x18300000)},
         good,
         0,
         DiscCheckKind::verified,
         "release 0",
         "",
         DiscFileFault::none,
         DiscCheckProblem::none},
        {"one byte changed in the middle of a file",
         {good},
         faulty(DiscImageFault::changedByte),
         0,
         DiscCheckKind::damaged,
         "release 0",
         "data.bin",
         DiscFileFault::differs,
         DiscCheckProblem::none},
        {"a file of another size",
         {good},
         faulty(DiscImageFault::resizedFile),
         0,
         DiscCheckKind::damaged,
         "release 0",
         "data.bin",
         DiscFileFault::wrongSize,
         DiscCheckProblem::none},
        {"a listed file missing",
         {good},
         faulty(DiscImageFault::missingFile),
         0,
         DiscCheckKind::damaged,
         "release 0",
         "music.bin",
         DiscFileFault::missing,
         DiscCheckProblem::none},
        {"a file cut off by the end of the image",
         {good},
         sized(45 * 2048 + 100),
         0,
         DiscCheckKind::damaged,
         "release 0",
         "music.bin",
         DiscFileFault::cutOff,
         DiscCheckProblem::none},
        {"the first of two releases",
         {good, second},
         good,
         0,
         DiscCheckKind::verified,
         "release 0",
         "",
         DiscFileFault::none,
         DiscCheckProblem::none},
        {"the second of two releases",
         {good, second},
         second,
         0,
         DiscCheckKind::verified,
         "release 1",
         "",
         DiscFileFault::none,
         DiscCheckProblem::none},
        {"the second release with a damaged file of its own",
         {good, second},
         second,
         46 * 2048 + 2048 + 5000,
         DiscCheckKind::damaged,
         "release 1",
         "files/extra.bin",
         DiscFileFault::differs,
         DiscCheckProblem::none},
        {"an executable of no listed release",
         {good, second},
         ofTitle(0x11111111),
         0,
         DiscCheckKind::unknownRelease,
         "",
         "",
         DiscFileFault::none,
         DiscCheckProblem::none},
        {"no executable at all",
         {good},
         faulty(DiscImageFault::noExecutable),
         0,
         DiscCheckKind::unknownRelease,
         "",
         "",
         DiscFileFault::none,
         DiscCheckProblem::none},
        {"a changed executable",
         {good},
         good,
         34 * 2048 + 1000,
         DiscCheckKind::unknownRelease,
         "",
         "",
         DiscFileFault::none,
         DiscCheckProblem::none},
        // The folder media names the root as its table: entered once only.
        {"a directory loop",
         {good},
         faulty(DiscImageFault::directoryLoop),
         0,
         DiscCheckKind::verified,
         "release 0",
         "",
         DiscFileFault::none,
         DiscCheckProblem::none},
        {"a root directory past the end",
         {good},
         faulty(DiscImageFault::rootOutside),
         0,
         DiscCheckKind::unknownRelease,
         "",
         "",
         DiscFileFault::none,
         DiscCheckProblem::none},
        {"no Xbox image",
         {good},
         faulty(DiscImageFault::noDescriptor),
         0,
         DiscCheckKind::unreadable,
         "",
         "",
         DiscFileFault::none,
         DiscCheckProblem::notXbox},
        {"a file in many pieces",
         {withFiles({kBigFile})},
         withFiles({kBigFile}),
         0,
         DiscCheckKind::verified,
         "release 0",
         "",
         DiscFileFault::none,
         DiscCheckProblem::none},
        {"a file changed in its last piece",
         {withFiles({kBigFile})},
         withFiles({kBigFile}),
         47 * 2048 + (9u << 20) - 3,
         DiscCheckKind::damaged,
         "release 0",
         "files/big.bin",
         DiscFileFault::differs,
         DiscCheckProblem::none},
        // A 4 GiB sparse image whose last file lies past 4 GiB: offsets that
        // were cut to 32 bits would read another place.
        {"a 4 GiB sparse image",
         {withFiles({kFarFile}, 4 * kGiB + (4u << 20))},
         withFiles({kFarFile}, 4 * kGiB + (4u << 20)),
         0,
         DiscCheckKind::verified,
         "release 0",
         "",
         DiscFileFault::none,
         DiscCheckProblem::none},
        {"a 4 GiB sparse image with a byte changed past 4 GiB",
         {withFiles({kFarFile}, 4 * kGiB + (4u << 20))},
         withFiles({kFarFile}, 4 * kGiB + (4u << 20)),
         kFarOffset + 4096,
         DiscCheckKind::damaged,
         "release 0",
         "files/far.bin",
         DiscFileFault::differs,
         DiscCheckProblem::none},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so no image of an earlier case can be picked up.
        TempDir dir;
        const DiscManifest manifest = manifestOf(dir, c.goods);
        const std::string image = makeDiscImage(dir.path + "/checked.iso", c.image);
        if (c.flipAt != 0) {
            // flipAt counts from the start of the partition, so the same offset hits the same file
            // byte in a plain image and in a dump.
            flipByte(image, c.image.partitionOffset + c.flipAt);
        }
        const std::atomic<bool> stop{false};
        DiscCheckProgress progress;
        const DiscCheckAnswer answer = checkDisc(image, manifest, stop, &progress);
        EXPECT_EQ(int(answer.kind), int(c.kind));
        EXPECT_EQ(answer.release, c.release);
        EXPECT_EQ(answer.file, c.file);
        EXPECT_EQ(int(answer.fault), int(c.fault));
        EXPECT_EQ(int(answer.problem), int(c.problem));
        // A verified image was read to its end, so done must reach total. The check for a total
        // above zero keeps 0 == 0 from passing. Other answers may come before all is read and
        // promise nothing about progress.
        if (c.kind == DiscCheckKind::verified) {
            EXPECT_GT(progress.total.load(), 0u);
            EXPECT_EQ(progress.done.load(), progress.total.load());
        }
    }
}

TEST(DiscCheck, WalkEndsLoopsAndKeepsNamesInTheirSector)
{
    TempDir dir;
    for (const DiscImageFault fault :
         {DiscImageFault::directoryLoop, DiscImageFault::entryPointsAtItself,
          DiscImageFault::entryPointsBackUp, DiscImageFault::namePastTable,
          DiscImageFault::entryInUnusedSpace}) {
        SCOPED_TRACE(int(fault));
        // The same path is written anew for each fault, so the previous file must be closed by
        // then.
        const std::string image = makeDiscImage(dir.path + "/f.iso", faulty(fault));
        const OpenedFile opened = openRegularFile(image).value;
        ASSERT_GE(opened.fd, 0);
        const DiscFile file{opened.fd};
        // The walk reads through a pointer to this object, so both it and the descriptor must stay
        // valid until walkDisc returns. The paths it found are used after the close.
        const DiscWalk walk = walkDisc({uint64_t(opened.info.st_size), readDiscFileAt, &file});
        close(opened.fd);
        // A broken directory is no failure of the walk: it still ends as walked, with the entries
        // it could take.
        EXPECT_EQ(walk.result, DiscWalkResult::walked);
        // Each file once, whatever the loop.
        std::vector<std::string> paths;
        for (const DiscFileExtent& f : walk.files) {
            paths.push_back(f.path);
        }
        // Sorting brings equal paths together, which adjacent_find needs to see a file listed
        // twice.
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(std::adjacent_find(paths.begin(), paths.end()), paths.end());
        // The default image holds three files. Fewer are allowed, since some of these faults make
        // an entry unusable.
        EXPECT_LE(paths.size(), 3u);
    }
    // Many entries in a folder whose table spans sectors: all found when
    // each lies in its sector; where one runs across a boundary it and
    // the entries reached only through it are not taken.
    std::vector<DiscImageFile> files;
    // The names alone take 10 * 17 + 90 * 18 + 50 * 19 = 2740 bytes, more than one 2048-byte
    // sector, so the folder's table has to span sectors.
    for (int i = 0; i < 150; ++i) {
        files.push_back({"file number " + std::to_string(i) + ".bin", 10, 0, 0});
    }
    for (const bool across : {false, true}) {
        SCOPED_TRACE(across);
        DiscImagePlan plan = withFiles(files);
        plan.fault = across ? DiscImageFault::entryAcrossSector : DiscImageFault::none;
        const std::string image = makeDiscImage(dir.path + "/many.iso", plan);
        const OpenedFile opened = openRegularFile(image).value;
        ASSERT_GE(opened.fd, 0);
        const DiscFile file{opened.fd};
        const DiscWalk walk = walkDisc({uint64_t(opened.info.st_size), readDiscFileAt, &file});
        close(opened.fd);
        EXPECT_FALSE(walk.cutOff);
        if (!across) {
            // The 150 files added here and the three of the default image.
            EXPECT_EQ(walk.files.size(), 153u);
            continue;
        }
        // Above 3, some of the folder's entries were still found; below 153, the entry across the
        // boundary was really dropped. The exact number depends on how the writer arranges the
        // entries.
        EXPECT_GT(walk.files.size(), 3u);
        EXPECT_LT(walk.files.size(), 153u);
        for (const DiscFileExtent& f : walk.files) {
            // A name put together from bytes beyond the sector would most likely lose its ending.
            // Paths outside files/ are let through.
            EXPECT_TRUE(f.path.find("files/") != 0 || f.path.ends_with(".bin")) << f.path;
        }
    }
}

TEST(DiscCheck, AReadErrorIsNeverDamage)
{
    TempDir dir;
    const DiscManifest manifest = manifestOf(dir, {withFiles({kBigFile})});
    const std::string image = makeDiscImage(dir.path + "/c.iso", withFiles({kBigFile}));
    // Failing the walk's reads, the executable's and the big file's.
    for (const int failAfter : {0, 3, 6, 8}) {
        SCOPED_TRACE(failAfter);
        ReadSeam seam;
        // Has to follow the seam's construction, which resets it to -1. The manifest and the image
        // were made before, so their reads do not use up the count.
        gFailAfterReads = failAfter;
        const std::atomic<bool> stop{false};
        const DiscCheckAnswer answer = checkDisc(image, manifest, stop);
        EXPECT_EQ(int(answer.kind), int(DiscCheckKind::unreadable));
        EXPECT_EQ(int(answer.problem), int(DiscCheckProblem::readFailed));
        // errno belongs to one thread, and files are read on another thread than the caller's, so
        // the check has to carry the value across in its answer.
        EXPECT_EQ(answer.error, EIO);
    }
    const std::atomic<bool> stop{false};
    const DiscCheckAnswer missing = checkDisc(dir.path + "/none.iso", manifest, stop);
    EXPECT_EQ(int(missing.problem), int(DiscCheckProblem::openFailed));
    EXPECT_EQ(missing.error, ENOENT);
    // A directory exists and can be opened, so it gets an answer of its own and not openFailed.
    EXPECT_EQ(int(checkDisc(dir.path, manifest, stop).problem), int(DiscCheckProblem::notRegular));
}

TEST(DiscCheck, ReadsOnAnIdleThreadAndStopsAtTheFlag)
{
    TempDir dir;
    const DiscImageFile bigger{"big.bin", 40u << 20, 0, 0};
    const DiscManifest manifest = manifestOf(dir, {withFiles({bigger})});
    const std::string image = makeDiscImage(dir.path + "/c.iso", withFiles({bigger}));
    // Built after the manifest and the image, so that read 8 is counted from the start of the
    // check.
    ReadSeam seam;
    std::atomic<bool> stop{false};
    gStopFlag = &stop;
    gStopAtRead = 8; // in the middle of the big file
    DiscCheckProgress progress;
    const DiscCheckAnswer answer = checkDisc(image, manifest, stop, &progress);
    EXPECT_EQ(int(answer.kind), int(DiscCheckKind::stopped));
    // The read under way when the flag rose was the last.
    EXPECT_EQ(gReadsAfterStop.load(), 0);
    // Read 8 raises the flag and is still carried out; a ninth would show here and in
    // gReadsAfterStop.
    EXPECT_EQ(gReads.load(), 8);
    EXPECT_LT(progress.done.load(), progress.total.load());
    // Files were read on the check's own thread, at idle I/O priority.
    EXPECT_TRUE(gOtherThreadRead.load());
    // The priority's class sits above its low 13 bits, and class 3 is idle: 3 << 13 is 24576,
    // which shifts back to 3.
    EXPECT_EQ(gReaderIoPriority.load() >> 13, 3);
    // That thread alone: the caller's priority is its own.
    EXPECT_NE(syscall(SYS_ioprio_get, 1, 0) >> 13, 3);
}

// Bytes in memory as a source that records its reads: where each one
// started and how many were under way at once.
struct RecordedSource {
    // Filled before a run and constant during it, so it needs no lock. The members below are
    // mutable because the read call gets its source as a pointer to const.
    std::vector<uint8_t> bytes;
    mutable std::mutex mutex;
    mutable std::vector<uint64_t> offsets;
    mutable std::atomic<int> underWay{0};
    mutable std::atomic<int> mostAtOnce{0};
};

// The context must be a RecordedSource, and offset + count must stay within its bytes.
bool readRecorded(const void* context, uint64_t offset, uint8_t* into, size_t count)
{
    const RecordedSource& source = *static_cast<const RecordedSource*>(context);
    const int now = ++source.underWay;
    int most = source.mostAtOnce;
    // Raises the maximum without a lock. A failed exchange loads the current maximum into most, so
    // the loop ends once this thread's value is stored or another thread has stored one at least
    // as high.
    while (now > most && !source.mostAtOnce.compare_exchange_weak(most, now)) {
    }
    {
        std::lock_guard lock(source.mutex);
        source.offsets.push_back(offset);
    }
    std::memcpy(into, source.bytes.data() + offset, count);
    // Lowered after the copy, so a second read that starts during the copy is counted as
    // overlapping.
    --source.underWay;
    return true;
}

// Files cut into pieces on both of the check's threads hash as their bytes
// do in one call, whatever their size against a piece; the reads go one
// at a time and forward through the image, as a drive is best read; and a
// run with expected hashes ends at the first differing file in disc order.
TEST(DiscHashRun, PiecesHashAsTheWholeFileAndAreReadInDiscOrder)
{
    constexpr size_t kPiece = kDiscCheckBufferBytes;
    // Listed in another order than they lie in the image.
    const std::vector<size_t> sizes = {kPiece + 1,       0, 1, 5 * kPiece, kPiece - 1, kPiece,
                                       2 * kPiece + 4097};
    RecordedSource source;
    std::vector<DiscFileExtent> files;
    uint64_t end = 0;
    // Runs from the last file to the first and inserts at the front, so files[i] keeps sizes[i]
    // while file 6 lies at offset 0 and file 0 lies last. The 2048 bytes after each file belong to
    // none, and hashing them by mistake would change a result.
    for (size_t i = sizes.size(); i-- > 0;) {
        files.insert(files.begin(), {"f" + std::to_string(i), end, uint32_t(sizes[i]), true});
        end += sizes[i] + 2048;
    }
    source.bytes.resize(end);
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(33);
    for (uint8_t& b : source.bytes) {
        b = uint8_t(random());
    }
    std::vector<DiscHash> whole;
    for (const DiscFileExtent& f : files) {
        whole.push_back(hashDiscBytes(source.bytes.data() + f.offset, f.size));
    }
    const DiscSource disc{end, readRecorded, &source};
    // On every processor the process may use, then on one alone, where the
    // threads (which inherit it) wait their turns without spinning.
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    // The whole set comes first and the single processor second. The affinity is set on this
    // thread before hashDiscFiles starts its own, which inherit it.
    for (const cpu_set_t* processors : {&all, &one}) {
        SCOPED_TRACE(CPU_COUNT(processors));
        ASSERT_EQ(sched_setaffinity(0, sizeof *processors, processors), 0);
        // Each pass records from nothing; offsets left from the first pass would break the sorted
        // order in the second.
        source.offsets.clear();
        source.mostAtOnce = 0;
        const std::atomic<bool> stop{false};
        DiscCheckProgress progress;
        const DiscHashRun run = hashDiscFiles(disc, files, nullptr, stop, &progress);
        EXPECT_EQ(int(run.end), int(DiscCheckKind::verified));
        // Hashes come back in the order of the list, not in the order they were read.
        EXPECT_EQ(run.hashes, whole);
        EXPECT_FALSE(run.firstDiffering.has_value());
        // The sizes add up to 10 * kPiece + 4098; the gaps between files are not counted as
        // progress.
        EXPECT_EQ(progress.done.load(), std::accumulate(sizes.begin(), sizes.end(), uint64_t(0)));
        EXPECT_EQ(source.mostAtOnce.load(), 1);
        EXPECT_TRUE(std::is_sorted(source.offsets.begin(), source.offsets.end()));
        // Sorted and without a repeat: no offset was read twice.
        EXPECT_EQ(std::adjacent_find(source.offsets.begin(), source.offsets.end()),
                  source.offsets.end());

        // Files 1 and 4 differ; file 4 lies first on the disc.
        std::vector<DiscHash> expected = whole;
        expected[1].low ^= 1;
        expected[4].low ^= 1;
        const DiscHashRun checked = hashDiscFiles(disc, files, &expected, stop);
        // The end says that the run was neither stopped nor failed. A difference is reported in
        // firstDiffering alone, so a caller has to look at both.
        EXPECT_EQ(int(checked.end), int(DiscCheckKind::verified));
        // An index into the list, though the choice follows the disc: file 4 has the lower offset
        // and wins over file 1.
        EXPECT_EQ(checked.firstDiffering, std::optional<size_t>(4));
    }
    // The affinity outlasts the test, so later tests in this process would otherwise stay on one
    // processor.
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

DiscManifestLoad loadOf(const std::string& path)
{
    const DiscManifestLoad load = loadDiscManifest(path);
    EXPECT_TRUE(load.present);
    EXPECT_EQ(load.parse.problem, DiscManifestProblem::none);
    return load;
}

// A kept result: a hit reads nothing of the image, each change of the key
// checks again, a broken kept file is ignored and rewritten.
TEST(DiscCheckKept, AHitReadsNothingAndAnyChangeChecksAgain)
{
    // The changes capture nothing and so fit a plain function pointer. An ASSERT inside one leaves
    // just that function; the test goes on with the failure recorded.
    struct Change {
        const char* name;
        void (*apply)(const std::string& image, const std::string& manifestPath);
    };
    const Change changes[] = {
        {"nothing", [](const std::string&, const std::string&) {}},
        {"the modification time",
         [](const std::string& image, const std::string&) {
             // The first entry is the access time, left alone by UTIME_OMIT; the second sets the
             // modification time to 1000000 seconds and 5 nanoseconds.
             const timespec times[2] = {{0, UTIME_OMIT}, {1000000, 5}};
             ASSERT_EQ(utimensat(AT_FDCWD, image.c_str(), times, 0), 0);
         }},
        {"the change time alone",
         [](const std::string& image, const std::string&) {
             struct stat before {};
             ASSERT_EQ(stat(image.c_str(), &before), 0);
             // chmod moves the change time, which no call can set back. The modification time is
             // then written as it was, so size, inode and modification time all still match the
             // key.
             ASSERT_EQ(chmod(image.c_str(), 0600), 0);
             const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
             ASSERT_EQ(utimensat(AT_FDCWD, image.c_str(), times, 0), 0);
         }},
        {"the size",
         [](const std::string& image, const std::string&) {
             struct stat before {};
             ASSERT_EQ(stat(image.c_str(), &before), 0);
             // Grows the file by one sector of zeros past the old end. No listed file lies there,
             // so the new check still verifies the image.
             ASSERT_EQ(truncate(image.c_str(), before.st_size + 2048), 0);
         }},
        {"the inode (a copy put in its place)",
         [](const std::string& image, const std::string&) {
             const std::string copy = image + ".copy";
             writeFile(copy, readFile(image));
             struct stat before {};
             ASSERT_EQ(stat(image.c_str(), &before), 0);
             const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
             ASSERT_EQ(utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
             // The rename puts another inode under the old path, with the same bytes, size and
             // modification time.
             ASSERT_EQ(rename(copy.c_str(), image.c_str()), 0);
         }},
        {"the manifest",
         [](const std::string&, const std::string& manifestPath) {
             // A remark changes the manifest's hash but none of its releases, so the key misses
             // while the answer stays the same.
             writeFile(manifestPath, readFile(manifestPath) + "# a note\n");
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        makeDiscImage(dir.path + "/good.iso");
        const std::string manifestPath = dir.path + "/tools/disc-manifest.txt";
        DiscManifest made;
        made.releases.push_back(releaseOf(dir.path + "/good.iso", "one"));
        writeFile(manifestPath, formatDiscManifest(made));
        const std::string image = makeDiscImage(dir.path + "/disc.iso");
        const std::string kept = dir.path + "/private/disc-check.txt";
        makeDirs(dir.path + "/private");
        const std::atomic<bool> stop{false};
        ReadSeam seam;
        // Starts as true, so the first check has to write false itself for the expectation below
        // to hold.
        bool fromKept = true;
        const DiscCheckAnswer first =
            checkDiscKept(image, loadOf(manifestPath), kept, stop, nullptr, &fromKept);
        EXPECT_EQ(int(first.kind), int(DiscCheckKind::verified));
        EXPECT_FALSE(fromKept);
        EXPECT_GT(gBytesRead.load(), 0u);

        c.apply(image, manifestPath);
        // Just the byte count starts over; the seam stays in place for the second check.
        gBytesRead = 0;
        const DiscCheckAnswer second =
            checkDiscKept(image, loadOf(manifestPath), kept, stop, nullptr, &fromKept);
        // None of the changes touches the contents of a listed file, so a fresh check must give
        // the very answer that a kept one would.
        EXPECT_EQ(second, first);
        const bool unchanged = std::string(c.name) == "nothing";
        EXPECT_EQ(fromKept, unchanged);
        EXPECT_EQ(gBytesRead.load() == 0, unchanged);
    }
}

TEST(DiscCheckKept, KeepsEachImageAndIgnoresABrokenFile)
{
    TempDir dir;
    const DiscManifest manifest = manifestOf(dir, {DiscImagePlan{}});
    const std::string kept = dir.path + "/disc-check.txt";
    const std::string good = makeDiscImage(dir.path + "/a.iso");
    const std::string bad = makeDiscImage(dir.path + "/b.iso", faulty(DiscImageFault::changedByte));
    // Any value will do: the key carries the hash along, and nothing here compares it with the
    // manifest used for the checks.
    const DiscHash manifestHash{1, 2};
    DiscCheckKey goodKey;
    DiscCheckKey badKey;
    ASSERT_EQ(discCheckKeyOf(good, manifestHash, &goodKey), 0);
    ASSERT_EQ(discCheckKeyOf(bad, manifestHash, &badKey), 0);
    EXPECT_EQ(discCheckKeyOf(dir.path + "/none.iso", manifestHash, &badKey), ENOENT);
    // Filled again, since the failed call above was given the same key to write to.
    ASSERT_EQ(discCheckKeyOf(bad, manifestHash, &badKey), 0);
    const std::atomic<bool> stop{false};
    const DiscCheckAnswer verified = checkDisc(good, manifest, stop);
    const DiscCheckAnswer damaged = checkDisc(bad, manifest, stop);
    // The result is false on success; a result that may not be kept gives true, as for the stopped
    // check further down.
    ASSERT_FALSE(keepDiscCheck(kept, goodKey, verified));
    ASSERT_FALSE(keepDiscCheck(kept, badKey, damaged));
    EXPECT_EQ(lookupKeptDiscCheck(kept, goodKey), verified);
    // Keeping the second image's answer left the first one in place.
    EXPECT_EQ(lookupKeptDiscCheck(kept, badKey), damaged);

    // Each part of the key misses on its own.
    for (int part = 0; part < 6; ++part) {
        SCOPED_TRACE(part);
        // Starts from the good key each time, so one part differs and the others match.
        DiscCheckKey k = goodKey;
        switch (part) {
        case 0:
            ++k.device;
            break;
        case 1:
            ++k.inode;
            break;
        case 2:
            ++k.size;
            break;
        case 3:
            ++k.modifiedNs;
            break;
        case 4:
            ++k.changedNs;
            break;
        case 5:
            ++k.manifest.low;
            break;
        }
        EXPECT_FALSE(lookupKeptDiscCheck(kept, k).has_value());
    }

    // A stopped check or a failed read is not kept.
    DiscCheckAnswer stopped;
    stopped.kind = DiscCheckKind::stopped;
    EXPECT_TRUE(keepDiscCheck(kept, goodKey, stopped));
    EXPECT_EQ(lookupKeptDiscCheck(kept, goodKey), verified);

    const std::string whole = readFile(kept);
    // Each text spoils the kept file in one way. Several still hold the good image's line
    // unharmed, and that line must not be used either: one fault voids the whole file. The + 8
    // skips the eight letters of "verified".
    const std::string broken[] = {
        "",
        "disc-check 2\n" + whole.substr(whole.find('\n') + 1),
        whole.substr(0, whole.size() - 1), // the last line feed lost
        whole + "1\t2\t3\n",               // a short line
        whole.substr(0, whole.find("verified")) + "fine" +
            whole.substr(whole.find("verified") + 8),   // an unknown kind
        std::string(kKeptDiscChecksMaxBytes + 10, '#'), // too large
    };
    for (const std::string& text : broken) {
        SCOPED_TRACE(text.substr(0, 60));
        writeFile(kept, text);
        EXPECT_FALSE(lookupKeptDiscCheck(kept, goodKey).has_value());
        // The next result replaces it whole.
        ASSERT_FALSE(keepDiscCheck(kept, badKey, damaged));
        EXPECT_EQ(lookupKeptDiscCheck(kept, badKey), damaged);
        // The good image's answer was in the file before it was broken; the rewrite holds the new
        // result alone and saves nothing from the old text.
        EXPECT_FALSE(lookupKeptDiscCheck(kept, goodKey).has_value());
    }
}

TEST(DiscCheckKept, AnImageChangedDuringItsCheckIsNotKept)
{
    TempDir dir;
    makeDiscImage(dir.path + "/good.iso");
    const std::string manifestPath = dir.path + "/disc-manifest.txt";
    DiscManifest made;
    made.releases.push_back(releaseOf(dir.path + "/good.iso", "one"));
    writeFile(manifestPath, formatDiscManifest(made));
    const std::string image = makeDiscImage(dir.path + "/disc.iso");
    const std::string kept = dir.path + "/disc-check.txt";
    struct Touch {
        static ssize_t read(int fd, void* into, size_t count, off_t offset)
        {
            // Sets the modification time to now at each read, through the check's own descriptor.
            // The image's key after the check then differs from the one before it, while the bytes
            // stay the same.
            const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
            futimens(fd, times);
            return ::pread(fd, into, count, offset);
        }
    };
    setDiscReadCall(Touch::read);
    const std::atomic<bool> stop{false};
    bool fromKept = true;
    const DiscManifestLoad load = loadOf(manifestPath);
    // The caller still gets the answer; what the change prevents is keeping it.
    EXPECT_EQ(int(checkDiscKept(image, load, kept, stop, nullptr, &fromKept).kind),
              int(DiscCheckKind::verified));
    setDiscReadCall(nullptr);
    EXPECT_FALSE(fromKept);
    EXPECT_FALSE(fileExists(kept));
}

TEST(DiscManifestFile, LoadsWithItsHashOrSaysWhy)
{
    TempDir dir;
    // No manifest at all is told apart from one that cannot be read: present is false here, while
    // the directory below is present with an error.
    EXPECT_FALSE(loadDiscManifest(dir.path + "/none.txt").present);
    const DiscManifestLoad directory = loadDiscManifest(dir.path);
    EXPECT_TRUE(directory.present);
    EXPECT_NE(directory.error, 0);
    writeFile(dir.path + "/m.txt", "disc-manifest 9\n");
    const DiscManifestLoad unknown = loadDiscManifest(dir.path + "/m.txt");
    EXPECT_TRUE(unknown.present);
    EXPECT_EQ(unknown.parse.problem, DiscManifestProblem::unknownVersion);
    const std::string text = "disc-manifest 1\n";
    // The hash covers the file's raw bytes and is set even when the version is unknown. The text
    // above lends just its length: the two lines differ in one digit and are both 16 bytes long.
    EXPECT_EQ(unknown.hash,
              hashDiscBytes(reinterpret_cast<const uint8_t*>("disc-manifest 9\n"), text.size()));
}

} // namespace
