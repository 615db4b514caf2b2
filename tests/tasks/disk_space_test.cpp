// Free space before and during a build, on a real small file system: a
// 16 MiB tmpfs as the game root, mounted in a private mount namespace by a
// child run of this test program.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "core/launcher.h"
#include "task_helpers.h"
#include "tasks/build.h"
#include "tasks/disc_identity.h"
#include "tasks/disk_space.h"
#include "test_support.h"

namespace {

struct SizeCase {
    uint64_t bytes;
    const char* text;
};

const SizeCase kSizes[] = {
    {0, "0 B"},
    {999, "999 B"},
    {1000, "1.0 KB"},
    {1234567, "1.2 MB"},
    {16ull << 20, "16.8 MB"},
    {999960000, "1.0 GB"}, // rounds up into the next unit, not "1000.0 MB"
    {7900000000ull, "7.9 GB"},
    {8547991552ull, "8.5 GB"}, // a dual-layer disc
    {2000000000000ull, "2.0 TB"},
};

TEST(StorageText, DecimalUnitsWithOneDecimal)
{
    for (const SizeCase& c : kSizes) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(storageText(c.bytes), c.text);
    }
}

// A sparse file of `bytes`: a disc image larger than the small file system,
// without taking the space.
std::string sparseImage(const TempDir& dir, uint64_t bytes)
{
    const std::string path = dir.path + "/Disc 2.iso";
    {
        std::ofstream out(path, std::ios::binary);
    }
    EXPECT_EQ(truncate(path.c_str(), static_cast<off_t>(bytes)), 0);
    return path;
}

const char* const kSmallFsVariable = "LAUNCHER_SMALL_FS";

// The test `name` of this suite run again by a child of this program, in a
// private mount namespace with a 16 MiB tmpfs whose path the child finds
// in LAUNCHER_SMALL_FS. Returns true when this process is that child, which
// then runs the test's body.
bool insideSmallFs(const char* name)
{
    if (std::getenv(kSmallFsVariable) != nullptr) {
        return true;
    }
    if (geteuid() != 0) {
        ADD_FAILURE() << "mounting a tmpfs needs root";
        return false;
    }
    TempDir mountPoint;
    const std::string script = "mount -t tmpfs -o size=16m tmpfs \"$1\" && " +
                               std::string(kSmallFsVariable) +
                               "=\"$1\" exec \"$2\" --gtest_filter=\"$3\"";
    // This program's own path, read before sh and unshare take the name over.
    char self[4096] = {};
    EXPECT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const pid_t child = fork();
    if (child == 0) {
        const std::string filter = std::string("SmallDisk.") + name;
        execlp("unshare", "unshare", "--mount", "--propagation", "private", "sh", "-c",
               script.c_str(), "sh", mountPoint.path.c_str(), self, filter.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the run on the small file system failed (its output is above)";
    return false;
}

// A build root on the small file system with a disc image of a gigabyte.
// A low-space refusal as the player reads its sizes: the free space moves
// by a few kilobytes as builds write, below what the sentence shows.
std::string shownSizes(const Message& message)
{
    const MessageArg* free = messageArg(message, "free");
    const MessageArg* disc = messageArg(message, "disc");
    if (message.id != MessageId::lowSpace || free == nullptr || disc == nullptr) {
        return testing::PrintToString(message);
    }
    return storageText(free->number) + " for " + storageText(disc->number);
}

struct SmallRoot {
    std::string root = std::getenv(kSmallFsVariable);
    TempDir discs;
    Launcher launcher;
    SmallRoot(const std::string& script)
    {
        writeScript(root + "/build_game.sh", script);
        launcher.gameRoot = root;
        launcher.isoPath = sparseImage(discs, 1ull << 30);
    }
    ~SmallRoot()
    {
        endStoppingBuilds(launcher.build, 1000); // stopped and released
    }
    // What a press says of the free space now, for the image of 1 GiB.
    Message refusal() const
    {
        uint64_t freeBytes = 0;
        EXPECT_TRUE(freeBytesAt(root, &freeBytes));
        return said(MessageId::lowSpace,
                    {storageArg("free", freeBytes), storageArg("disc", 1ull << 30)});
    }
};

TEST(SmallDisk, TheFirstPressRefusesTheSecondWithinFourSecondsBuilds)
{
    if (!insideSmallFs("TheFirstPressRefusesTheSecondWithinFourSecondsBuilds")) {
        return;
    }
    FakeClock clock;
    SmallRoot small("echo built >\"$(dirname \"$0\")/built\"");
    const Message refusal = small.refusal();
    EXPECT_EQ(storageText(messageArg(refusal, "free")->number).substr(0, 3), "16.")
        << testing::PrintToString(refusal);
    Launcher& launcher = small.launcher;

    TaskReport report = startBuildNow(launcher);
    EXPECT_EQ(launcher.build.process, nullptr);
    EXPECT_EQ(report.news, TaskNews::asksConfirm);
    EXPECT_EQ(report.confirm, ConfirmKind::lowSpace);
    EXPECT_EQ(shownSizes(report.message), shownSizes(refusal));
    EXPECT_FALSE(fileExists(small.root + "/private/build.log")) << "nothing was started";

    clock.advance(kConfirmMs - 1);
    report = startBuildNow(launcher);
    ASSERT_NE(launcher.build.process, nullptr) << testing::PrintToString(report.message);
    EXPECT_EQ(report.news, TaskNews::started);
    EXPECT_TRUE(isEmpty(report.message));
    EXPECT_TRUE(report.confirmUsed);
    ASSERT_TRUE(runBuildToEnd(launcher));
    EXPECT_TRUE(fileExists(small.root + "/built"));

    // The confirmation was used up: the next press asks again, and a press
    // once the four seconds are over asks once more. A press sooner than
    // kConfirmMinGapMs after that is one with it: it says the same and
    // builds nothing; the press after the gap builds.
    report = startBuildNow(launcher);
    EXPECT_EQ(launcher.build.process, nullptr);
    EXPECT_EQ(shownSizes(report.message), shownSizes(refusal));
    clock.advance(kConfirmMs);
    report = startBuildNow(launcher);
    EXPECT_EQ(launcher.build.process, nullptr);
    EXPECT_EQ(shownSizes(report.message), shownSizes(refusal));
    clock.advance(kConfirmMinGapMs - 1);
    report = startBuildNow(launcher);
    EXPECT_EQ(launcher.build.process, nullptr) << "a press this soon is one with the last";
    EXPECT_FALSE(report.confirmUsed);
    EXPECT_EQ(shownSizes(report.message), shownSizes(refusal));
    clock.advance(1);
    EXPECT_EQ(startBuildNow(launcher).news, TaskNews::started);
    EXPECT_NE(launcher.build.process, nullptr);
}

// A doubtful disc on a drive without room: each question gets its press.
// The press that answers the disc's warning lets the free space speak, and
// only the press after that builds; a player never builds past a question
// that was not put.
TEST(SmallDisk, ADoubtfulDiscAndLowSpaceAskOneAfterTheOther)
{
    if (!insideSmallFs("ADoubtfulDiscAndLowSpaceAskOneAfterTheOther")) {
        return;
    }
    FakeClock clock;
    SmallRoot small("echo built >\"$(dirname \"$0\")/built\"");
    Launcher& launcher = small.launcher;
    DiscImagePlan discOne;
    discOne.discNumber = 1;
    discOne.size = 1ull << 30;
    makeDiscImage(launcher.isoPath, discOne);
    launcher.isoIdentity = identifyDiscFile(launcher.isoPath);
    const Message warning =
        said(MessageId::discWarnOtherDisc, {numberArg("number", 1), numberArg("count", 2)});

    EXPECT_EQ(startBuildNow(launcher).message, warning);
    EXPECT_EQ(launcher.build.process, nullptr);

    clock.advance(1000);
    const TaskReport second = startBuildNow(launcher);
    EXPECT_EQ(launcher.build.process, nullptr);
    EXPECT_EQ(second.news, TaskNews::asksConfirm);
    EXPECT_EQ(shownSizes(second.message), shownSizes(small.refusal()));
    EXPECT_EQ(shownSizes(launcher.buildConfirm.said), shownSizes(small.refusal()));
    EXPECT_FALSE(fileExists(small.root + "/private/build.log")) << "nothing was started";

    clock.advance(1000);
    const TaskReport third = startBuildNow(launcher);
    ASSERT_NE(launcher.build.process, nullptr) << testing::PrintToString(third.message);
    EXPECT_EQ(third.news, TaskNews::started);
    ASSERT_TRUE(runBuildToEnd(launcher));
    EXPECT_TRUE(fileExists(small.root + "/built"));

    // Both used up: the next press starts from the disc's question again.
    EXPECT_EQ(startBuildNow(launcher).message, warning);
}

TEST(SmallDisk, ABuildWarnsWhenTheDiskIsAlmostFullAndSaysWhenItFilledUp)
{
    if (!insideSmallFs("ABuildWarnsWhenTheDiskIsAlmostFullAndSaysWhenItFilledUp")) {
        return;
    }
    FakeClock clock;
    // Waits for the go-ahead file, then writes more than the disk holds.
    SmallRoot small("root=$(dirname \"$0\")\n"
                    "while [ ! -e \"$root/go\" ]; do sleep 0.05; done\n"
                    "dd if=/dev/zero of=\"$root/big\" bs=1M count=32\n"
                    "echo 'writing the rest'\n"
                    "exit 1");
    Launcher& launcher = small.launcher;
    EXPECT_EQ(startBuildNow(launcher).news, TaskNews::asksConfirm); // too little for the disc
    clock.advance(kConfirmMinGapMs);
    const TaskReport report = startBuildNow(launcher);
    ASSERT_NE(launcher.build.process, nullptr) << testing::PrintToString(report.message);
    EXPECT_EQ(pollBuild(launcher.build, taskScene(launcher)).news, TaskNews::none);
    ASSERT_TRUE(settleBuildLook(launcher));
    EXPECT_TRUE(launcher.build.diskAlmostFull) << "16 MiB free is under the warning's limit";
    writeFile(small.root + "/go", "");
    TaskReport end;
    ASSERT_TRUE(runBuildToEnd(launcher, 10000, &end));
    EXPECT_EQ(end.news, TaskNews::buildFailed);
    EXPECT_EQ(end.message, said(MessageId::buildFailedFullDisk));
    EXPECT_FALSE(launcher.build.diskAlmostFull);
}

struct UnknownCase {
    const char* name;
    std::string gameRoot; // "" for a fresh temporary one
    bool discExists;
    std::string
        refusal; // the missing script the press names instead of starting; "" when it starts
};

TEST(FreeSpace, BuildsAsEverWhenASizeCannotBeRead)
{
    const UnknownCase cases[] = {
        // statvfs fails on a root that is not there; the script is not
        // there either, and that is what the press says, not the space.
        {"free space unknown", "/nonexistent-launcher-root/game", true, "build_game.sh"},
        {"disc size unknown", "", false, ""},
    };
    for (const UnknownCase& c : cases) {
        SCOPED_TRACE(c.name);
        BuildRoot build;
        TempDir discs;
        if (!c.gameRoot.empty()) {
            build.launcher.gameRoot = c.gameRoot;
        }
        if (c.gameRoot.empty()) {
            writeScript(build.root.path + "/build_game.sh", "exit 0");
        }
        build.launcher.isoPath =
            c.discExists ? sparseImage(discs, 1ull << 30) : discs.path + "/missing.iso";
        const TaskReport report = startBuildNow(build.launcher);
        if (!c.refusal.empty()) {
            EXPECT_EQ(build.launcher.build.process, nullptr);
            EXPECT_EQ(report.message,
                      (Message{MessageId::scriptMissing, {textArg("name", c.refusal)}}));
            continue;
        }
        EXPECT_NE(build.launcher.build.process, nullptr);
        EXPECT_EQ(report.news, TaskNews::started);
        EXPECT_TRUE(isEmpty(report.message));
        EXPECT_TRUE(runBuildToEnd(build.launcher));
    }
}

TEST(FreeSpace, EnoughSpaceBuildsAtTheFirstPress)
{
    BuildRoot build;
    TempDir discs;
    writeScript(build.root.path + "/build_game.sh", "exit 0");
    build.launcher.isoPath = sparseImage(discs, 1000);
    const TaskReport report = startBuildNow(build.launcher);
    EXPECT_NE(build.launcher.build.process, nullptr);
    EXPECT_EQ(report.news, TaskNews::started);
    EXPECT_TRUE(isEmpty(report.message));
    EXPECT_TRUE(runBuildToEnd(build.launcher));
}

} // namespace
