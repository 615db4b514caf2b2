// The reading job of the picker's tags with a game root whose disc check
// kept answers: each Xbox image gets the answer kept for it as it is now,
// none once the image or the port's list changed or the kept file is
// broken, and the kept file is read once for a whole batch of images.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "tasks/disc_check_job.h"
#include "tasks/disc_check_keep.h"
#include "tasks/disc_reads.h"
#include "test_support.h"

namespace {

DiscImagePlan faulty(DiscImageFault fault)
{
    DiscImagePlan plan;
    plan.fault = fault;
    return plan;
}

DiscImagePlan ofTitle(uint32_t titleId)
{
    DiscImagePlan plan;
    plan.titleId = titleId;
    return plan;
}

// A game root whose manifest lists the release of the writer's default
// image, with a checked image for each answer that is kept, one never
// checked and a file that is no Xbox image.
struct KeptRoot {
    TempDir root;
    std::string manifestPath = root.path + "/" + kDiscManifestFile;
    std::string keptPath = root.path + "/" + kKeptDiscChecksFile;
    std::map<std::string, KeptCheck> expected; // image path: its tag's answer

    KeptRoot()
    {
        makeDirs(root.path + "/private");
        const std::string good = makeDiscImage(root.path + "/known/good.iso");
        const DiscReleaseScan scan = scanDiscRelease(good, "demo");
        EXPECT_EQ(scan.problem, DiscCheckProblem::none);
        writeFile(manifestPath, formatDiscManifest({{scan.release}}));
        checked("verified.iso", {}, KeptCheck::verified);
        checked("damaged.iso", faulty(DiscImageFault::changedByte), KeptCheck::damaged);
        checked("other.iso", ofTitle(0x5A440003), KeptCheck::unknownRelease);
        expected[makeDiscImage(root.path + "/unchecked.iso")] = KeptCheck::none;
        writeFile(root.path + "/notes.iso", "not an image");
        expected[root.path + "/notes.iso"] = KeptCheck::none;
    }

    void checked(const std::string& name, const DiscImagePlan& plan, KeptCheck kept)
    {
        const std::string image = makeDiscImage(root.path + "/" + name, plan);
        const std::atomic<bool> stop{false};
        std::optional<Failure> keepFailure;
        checkDiscKept(image, loadDiscManifest(manifestPath), keptPath, stop, nullptr, nullptr,
                      &keepFailure);
        EXPECT_FALSE(keepFailure) << name;
        expected[image] = kept;
    }

    std::vector<std::string> paths() const
    {
        std::vector<std::string> all;
        for (const auto& [path, kept] : expected) {
            all.push_back(path);
        }
        return all;
    }
};

// Every image's answer from one reading job.
std::map<std::string, KeptCheck> readKept(const std::vector<std::string>& paths,
                                          const std::string& gameRoot)
{
    std::map<std::string, KeptCheck> kept;
    std::shared_ptr<DiscRead> read = startDiscRead(paths, gameRoot);
    EXPECT_NE(read, nullptr);
    if (read == nullptr) {
        return kept;
    }
    std::vector<DiscReadResult> results;
    EXPECT_TRUE(waitUntil([&] { return takeDiscReads(*read, results); }));
    abandonDiscRead(read);
    for (const DiscReadResult& result : results) {
        kept[result.path] = result.kept;
    }
    return kept;
}

std::map<std::string, KeptCheck> noneFor(const std::vector<std::string>& paths)
{
    std::map<std::string, KeptCheck> none;
    for (const std::string& path : paths) {
        none[path] = KeptCheck::none;
    }
    return none;
}

TEST(DiscReadsKept, EachImageGetsTheAnswerKeptForItAsItIsNow)
{
    KeptRoot r;
    EXPECT_EQ(readKept(r.paths(), r.root.path), r.expected);
    // The stored disc's read looks nothing up.
    EXPECT_EQ(readKept(r.paths(), ""), noneFor(r.paths()));
}

TEST(DiscReadsKept, AChangedImageOrListHasNoKeptAnswer)
{
    struct Change {
        const char* name;
        void (*apply)(const KeptRoot& r, const std::string& image);
    };
    const Change changes[] = {
        {"the modification time",
         [](const KeptRoot&, const std::string& image) {
             const timespec times[2] = {{0, UTIME_OMIT}, {1000000, 5}};
             ASSERT_EQ(utimensat(AT_FDCWD, image.c_str(), times, 0), 0);
         }},
        {"the size",
         [](const KeptRoot&, const std::string& image) {
             struct stat before {};
             ASSERT_EQ(stat(image.c_str(), &before), 0);
             ASSERT_EQ(truncate(image.c_str(), before.st_size + 2048), 0);
         }},
        {"the manifest",
         [](const KeptRoot& r, const std::string&) {
             writeFile(r.manifestPath, readFile(r.manifestPath) + "# a note\n");
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        KeptRoot r;
        const std::string verified = r.root.path + "/verified.iso";
        c.apply(r, verified);
        std::map<std::string, KeptCheck> expected = r.expected;
        expected[verified] = KeptCheck::none;
        if (std::string(c.name) == "the manifest") {
            expected = noneFor(r.paths()); // every kept answer is of the list before
        }
        EXPECT_EQ(readKept(r.paths(), r.root.path), expected);
    }
}

TEST(DiscReadsKept, ABrokenKeptFileOrListGivesNoAnswerButTheReadersTag)
{
    KeptRoot r;
    const std::string whole = readFile(r.keptPath);
    const std::string manifest = readFile(r.manifestPath);
    struct Broken {
        const char* name;
        std::string kept;     // the kept file's text; empty: as checked
        std::string manifest; // the list's text; empty: as made
    };
    const Broken broken[] = {
        {"an empty kept file", "\n", ""},
        {"another version", "disc-check 9" + whole.substr(whole.find('\n')), ""},
        {"a line cut short", whole.substr(0, whole.size() - 30), ""},
        {"a line of another kind",
         whole + "1\t2\t3\t4\t5\t" + std::string(32, '0') + "\tfine\tnone\t\t\n", ""},
        {"binary bytes", std::string("disc-check 1\n\xff\x00\x01\n", 17), ""},
        {"a list that does not parse", "", "not a manifest\n"},
    };
    for (const Broken& b : broken) {
        SCOPED_TRACE(b.name);
        writeFile(r.keptPath, b.kept.empty() ? whole : b.kept);
        if (!b.manifest.empty()) {
            writeFile(r.manifestPath, b.manifest);
        }
        std::shared_ptr<DiscRead> read = startDiscRead(r.paths(), r.root.path);
        ASSERT_NE(read, nullptr);
        std::vector<DiscReadResult> results;
        ASSERT_TRUE(waitUntil([&] { return takeDiscReads(*read, results); }));
        ASSERT_EQ(results.size(), r.paths().size());
        for (const DiscReadResult& result : results) {
            EXPECT_EQ(result.kept, KeptCheck::none) << result.path;
        }
        // What the reader says of each image is there as without the check.
        const auto verified = std::find_if(results.begin(), results.end(), [&](const auto& x) {
            return x.path == r.root.path + "/verified.iso";
        });
        ASSERT_NE(verified, results.end());
        EXPECT_EQ(verified->identity.kind, DiscKind::xbox);
    }
    // A kept file that is a directory is no kept file either.
    ASSERT_EQ(unlink(r.keptPath.c_str()), 0);
    makeDirs(r.keptPath);
    writeFile(r.manifestPath, manifest);
    EXPECT_EQ(readKept(r.paths(), r.root.path), noneFor(r.paths()));
}

// A game folder that stops answering must not hold the tags: a batch
// hands over what every image is before it reads the kept file.
TEST(DiscReadsKept, EveryTagIsHandedOverBeforeTheKeptAnswers)
{
    KeptRoot r;
    const std::vector<std::string> paths = r.paths();
    std::shared_ptr<DiscRead> read = startDiscRead(paths, r.root.path);
    ASSERT_NE(read, nullptr);
    std::vector<DiscReadResult> results;
    ASSERT_TRUE(waitUntil([&] { return takeDiscReads(*read, results); }));
    ASSERT_EQ(results.size(), paths.size() + 3) << "three images have kept answers";
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(results[i].path);
        EXPECT_EQ(results[i].keptOnly, i >= paths.size());
        EXPECT_EQ(results[i].kept == KeptCheck::none, i < paths.size());
    }
}

// What this process has read through read calls so far (the kernel's
// count, every thread's).
uint64_t bytesReadSoFar()
{
    const std::string io = readFile("/proc/self/io");
    const size_t at = io.find("rchar: ");
    return at == std::string::npos ? 0 : std::stoull(io.substr(at + 7));
}

TEST(DiscReadsKept, OneJobReadsTheKeptFileOnceForAllItsImages)
{
    KeptRoot r;
    std::vector<std::string> paths = r.paths();
    for (int i = 0; i < 40; ++i) {
        paths.push_back(makeDiscImage(r.root.path + "/many/disc" + std::to_string(i) + ".iso"));
    }
    uint64_t before = keptDiscCheckFileReads();
    const std::map<std::string, KeptCheck> kept = readKept(paths, r.root.path);
    EXPECT_EQ(keptDiscCheckFileReads() - before, 1u);
    EXPECT_EQ(kept.at(r.root.path + "/verified.iso"), KeptCheck::verified);
    EXPECT_EQ(kept.at(r.root.path + "/damaged.iso"), KeptCheck::damaged);

    // Beside what the reader reads of each image, the lookups read the
    // kept file and the list, and nothing of any image.
    uint64_t from = bytesReadSoFar();
    readKept(paths, "");
    const uint64_t readerOnly = bytesReadSoFar() - from;
    from = bytesReadSoFar();
    readKept(paths, r.root.path);
    const uint64_t withLookups = bytesReadSoFar() - from;
    const uint64_t lists = readFile(r.keptPath).size() + readFile(r.manifestPath).size();
    EXPECT_LE(withLookups, readerOnly + lists + 4096) << readerOnly << " read by the reader alone";

    // A batch without an Xbox image never opens it.
    before = keptDiscCheckFileReads();
    readKept({r.root.path + "/notes.iso"}, r.root.path);
    EXPECT_EQ(keptDiscCheckFileReads(), before);
}

} // namespace
