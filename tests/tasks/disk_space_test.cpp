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
        endStoppingBuilds(launcher, 1000); // stopped and released
    }
    std::string refusal() const
    {
        uint64_t freeBytes = 0;
        EXPECT_TRUE(freeBytesAt(root, &freeBytes));
        return "Only " + storageText(freeBytes) +
               " free for a 1.1 GB disc. Press Build Game again to build anyway";
    }
};

TEST(SmallDisk, TheFirstPressRefusesTheSecondWithinFourSecondsBuilds)
{
    if (!insideSmallFs("TheFirstPressRefusesTheSecondWithinFourSecondsBuilds")) {
        return;
    }
    FakeClock clock;
    SmallRoot small("echo built >\"$(dirname \"$0\")/built\"");
    const std::string refusal = small.refusal();
    EXPECT_TRUE(refusal.starts_with("Only 16.")) << refusal;
    Launcher& launcher = small.launcher;

    TaskReport said = startBuildNow(launcher);
    EXPECT_EQ(launcher.buildProcess, nullptr);
    EXPECT_EQ(said.news, TaskNews::says);
    EXPECT_EQ(said.text, refusal);
    EXPECT_FALSE(fileExists(small.root + "/private/build.log")) << "nothing was started";

    clock.advance(kLowSpaceConfirmMs - 1);
    said = startBuildNow(launcher);
    ASSERT_NE(launcher.buildProcess, nullptr) << said.text;
    EXPECT_EQ(said.news, TaskNews::started);
    EXPECT_EQ(said.text, "");
    ASSERT_TRUE(runBuildToEnd(launcher));
    EXPECT_TRUE(fileExists(small.root + "/built"));

    // The confirmation was used up: the next press asks again, and a press
    // once the four seconds are over asks once more.
    said = startBuildNow(launcher);
    EXPECT_EQ(launcher.buildProcess, nullptr);
    EXPECT_EQ(said.text, refusal);
    clock.advance(kLowSpaceConfirmMs);
    said = startBuildNow(launcher);
    EXPECT_EQ(launcher.buildProcess, nullptr);
    EXPECT_EQ(said.text, refusal);
    clock.advance(10);
    EXPECT_EQ(startBuildNow(launcher).news, TaskNews::started);
    EXPECT_NE(launcher.buildProcess, nullptr);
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
    const std::string warning =
        "This is Disc 1 of 2: choose Disc 2, or press again to build anyway";

    EXPECT_EQ(startBuildNow(launcher).text, warning);
    EXPECT_EQ(launcher.buildProcess, nullptr);

    clock.advance(1000);
    const TaskReport second = startBuildNow(launcher);
    EXPECT_EQ(launcher.buildProcess, nullptr);
    EXPECT_EQ(second.text, small.refusal());
    EXPECT_EQ(launcher.buildConfirm.said, small.refusal());
    EXPECT_FALSE(fileExists(small.root + "/private/build.log")) << "nothing was started";

    clock.advance(1000);
    const TaskReport third = startBuildNow(launcher);
    ASSERT_NE(launcher.buildProcess, nullptr) << third.text;
    EXPECT_EQ(third.news, TaskNews::started);
    ASSERT_TRUE(runBuildToEnd(launcher));
    EXPECT_TRUE(fileExists(small.root + "/built"));

    // Both used up: the next press starts from the disc's question again.
    EXPECT_EQ(startBuildNow(launcher).text, warning);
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
    EXPECT_EQ(startBuildNow(launcher).news, TaskNews::says); // too little for the disc
    clock.advance(10);
    const TaskReport said = startBuildNow(launcher);
    ASSERT_NE(launcher.buildProcess, nullptr) << said.text;
    EXPECT_EQ(pollBuild(launcher).news, TaskNews::none);
    ASSERT_TRUE(settleBuildLook(launcher));
    EXPECT_TRUE(launcher.diskAlmostFull) << "16 MiB free is under the warning's limit";
    writeFile(small.root + "/go", "");
    TaskReport end;
    ASSERT_TRUE(runBuildToEnd(launcher, 10000, &end));
    EXPECT_EQ(end.news, TaskNews::buildFailed);
    EXPECT_EQ(end.text, "Build failed: the disk is full");
    EXPECT_FALSE(launcher.diskAlmostFull);
}

struct UnknownCase {
    const char* name;
    std::string gameRoot; // "" for a fresh temporary one
    bool discExists;
    std::string refusal; // what the press says instead of starting; "" when it starts
};

TEST(FreeSpace, BuildsAsEverWhenASizeCannotBeRead)
{
    const UnknownCase cases[] = {
        // statvfs fails on a root that is not there; the script is not
        // there either, and that is what the press says, not the space.
        {"free space unknown", "/nonexistent-launcher-root/game", true,
         "build_game.sh is missing from the game folder"},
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
        const TaskReport said = startBuildNow(build.launcher);
        if (!c.refusal.empty()) {
            EXPECT_EQ(build.launcher.buildProcess, nullptr);
            EXPECT_EQ(said.text, c.refusal);
            continue;
        }
        EXPECT_NE(build.launcher.buildProcess, nullptr);
        EXPECT_EQ(said.news, TaskNews::started);
        EXPECT_EQ(said.text, "");
        EXPECT_TRUE(runBuildToEnd(build.launcher));
    }
}

TEST(FreeSpace, EnoughSpaceBuildsAtTheFirstPress)
{
    BuildRoot build;
    TempDir discs;
    writeScript(build.root.path + "/build_game.sh", "exit 0");
    build.launcher.isoPath = sparseImage(discs, 1000);
    const TaskReport said = startBuildNow(build.launcher);
    EXPECT_NE(build.launcher.buildProcess, nullptr);
    EXPECT_EQ(said.news, TaskNews::started);
    EXPECT_EQ(said.text, "");
    EXPECT_TRUE(runBuildToEnd(build.launcher));
}

} // namespace
