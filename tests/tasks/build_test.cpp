// The game build task: start guards, outcomes and what they report, the
// progress line, the log tail and the disc summary.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "core/launcher.h"
#include "core/text_cells.h"
#include "task_helpers.h"
#include "tasks/build.h"
#include "tasks/process.h"
#include "tasks/task_report.h"
#include "test_support.h"

namespace {

const std::string kRunner = "/build/recomp-program/recomp_program_runner";

const Message kComplete = said(MessageId::buildDone, {textArg("key", "F5")});

// A build script that cannot run is named before anything starts: no
// child, no log, no lock taken.
TEST(BuildStart, AScriptThatCannotRunIsNamedAndNothingStarts)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make; // given the script path
        MessageId message;                            // what the script check says
    };
    const Case cases[] = {
        {"missing", [](const std::string&) {}, MessageId::scriptMissing},
        {"not executable", [](const std::string& p) { writeFile(p, "#!/bin/sh\nexit 0\n", 0644); },
         MessageId::scriptNotExecutable},
        {"a folder", [](const std::string& p) { makeDirs(p); }, MessageId::scriptNotAFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuildRoot fixture;
        const TempDir& root = fixture.root;
        Launcher& launcher = fixture.launcher;
        c.make(root.path + "/build_game.sh");
        const TaskReport report = startBuildNow(launcher);
        EXPECT_EQ(report.news, TaskNews::says);
        EXPECT_EQ(report.message, (Message{c.message, {textArg("name", "build_game.sh")}}));
        EXPECT_EQ(launcher.build.process, nullptr);
        EXPECT_FALSE(fileExists(root.path + "/private/build.log"));
        EXPECT_TRUE(isEmpty(launcher.build.progressLine));
    }
}

TEST(BuildOutcome, AnUnopenableLogIsAFailureThatSaysWhy)
{
    // "private" is a file, so neither the directory nor the log can be
    // made: the shell fails the redirection before the script runs.
    BuildRoot fixture;
    const TempDir& root = fixture.root;
    Launcher& launcher = fixture.launcher;
    writeScript(root.path + "/build_game.sh", "echo never");
    writeFile(root.path + "/private", "not a directory");
    EXPECT_EQ(startBuildNow(launcher).news, TaskNews::started);
    ASSERT_NE(launcher.build.process, nullptr);
    TaskReport end;
    ASSERT_TRUE(runBuildToEnd(launcher, 10000, &end));
    EXPECT_EQ(end.news, TaskNews::buildFailed);
    EXPECT_EQ(end.message,
              said(MessageId::buildFailedLogUnreadable, {textArg("reason", "Not a directory")}));
}

TEST(BuildOutcome, ARelativeGameRootWorksFromTheSameDirectory)
{
    TempDir root;
    writeScript(root.path + "/build_game.sh", "echo ok");
    char* previous = SDL_GetCurrentDirectory();
    ASSERT_EQ(chdir(root.path.c_str()), 0);
    Launcher launcher;
    launcher.gameRoot = ".";
    launcher.isoPath = "disc.iso";
    EXPECT_EQ(startBuildNow(launcher).news, TaskNews::started);
    TaskReport end;
    const bool ended = launcher.build.process != nullptr && runBuildToEnd(launcher, 10000, &end);
    const std::string log = readFile("private/build.log");
    EXPECT_EQ(chdir(previous), 0);
    SDL_free(previous);
    ASSERT_TRUE(ended);
    EXPECT_EQ(log, "ok\n");
    EXPECT_EQ(end.news, TaskNews::buildDone);
    EXPECT_EQ(end.message, kComplete);
}

TEST(BuildStart, GuardsComeInOrder)
{
    TempDir root;
    writeScript(root.path + "/build_game.sh", "exit 0");
    writeScript(root.path + "/update.sh", "exec sleep 60");
    Launcher launcher;
    launcher.gameRoot = root.path;

    // An install blocks a build, and is named before the missing disc.
    launcher.update.process =
        startCapturedScript("/bin/sh", root.path + "/update.sh", "install").value;
    ASSERT_NE(launcher.update.process, nullptr);
    launcher.update.installing = true;
    TaskReport report = startBuildNow(launcher);
    EXPECT_EQ(launcher.build.process, nullptr);
    EXPECT_EQ(report.news, TaskNews::says);
    EXPECT_EQ(report.message, said(MessageId::waitForUpdate));

    // A mere check does not block; without a disc the disc is asked for.
    launcher.update.installing = false;
    report = startBuildNow(launcher);
    EXPECT_EQ(launcher.build.process, nullptr);
    EXPECT_EQ(report.news, TaskNews::says);
    EXPECT_EQ(report.message, said(MessageId::chooseDiscFirst));

    launcher.isoPath = "disc.iso";
    report = startBuildNow(launcher);
    EXPECT_NE(launcher.build.process, nullptr);
    EXPECT_EQ(report.news, TaskNews::started); // which clears the status line
    EXPECT_TRUE(fileExists(root.path + "/private"));

    // A second start while one runs changes nothing and says nothing.
    SDL_Process* running = launcher.build.process;
    const Message compiling = building(7000, "compiling");
    launcher.build.progressLine = compiling;
    report = startBuildNow(launcher);
    EXPECT_EQ(launcher.build.process, running);
    EXPECT_EQ(report.news, TaskNews::none); // the status line stays as it was
    EXPECT_TRUE(isEmpty(report.message));
    EXPECT_EQ(launcher.build.progressLine, compiling);

    endStoppingBuilds(launcher.build, 1000); // stopped and released
    killAndReap(launcher.update.process);
    launcher.update.process = nullptr;
}

TEST(BuildStart, UsesTheDesktopScriptOffSteamOS)
{
    ASSERT_FALSE(isSteamOS("/etc/os-release"));
    BuildRoot fixture;
    const TempDir& root = fixture.root;
    Launcher& launcher = fixture.launcher;
    writeScript(root.path + "/build_game.sh", "echo desktop");
    writeScript(root.path + "/build_steamdeck.sh", "echo deck");
    EXPECT_EQ(startBuildNow(launcher).news, TaskNews::started);
    ASSERT_TRUE(runBuildToEnd(launcher));
    EXPECT_EQ(readFile(root.path + "/private/build.log"), "desktop\n");
}

struct OsReleaseCase {
    const char* content; // nullptr: no file
    bool steamOS;
};

const OsReleaseCase kOsReleases[] = {
    {"NAME=\"SteamOS\"\nID=steamos\nID_LIKE=arch\n", true},
    {"ID=steamos", true},
    {"ID=\"steamos\"\n", false},
    {"ID=steamos \n", false},
    {" ID=steamos\n", false},
    {"ID=steamos\r\n", false},
    {"ID=debian\nID_LIKE=steamos\n", false},
    {"", false},
    {nullptr, false},
};

TEST(BuildStart, SteamOSIsAnExactIdLine)
{
    TempDir dir;
    for (const OsReleaseCase& c : kOsReleases) {
        SCOPED_TRACE(c.content ? c.content : "(no file)");
        const std::string path = dir.path + "/os-release";
        std::remove(path.c_str());
        if (c.content != nullptr) {
            writeFile(path, c.content);
        }
        EXPECT_EQ(isSteamOS(path), c.steamOS);
    }
}

// A build that runs until stopped, with the clock in the test's hands.
struct ClockedBuild {
    FakeClock clock;
    BuildRoot fixture;
    TempDir& root = fixture.root;
    Launcher& launcher = fixture.launcher;
    uint64_t start = 0;

    bool begin()
    {
        installFixture("waiting_build.sh", root.path + "/build_game.sh");
        EXPECT_EQ(startBuildNow(launcher).news, TaskNews::started);
        start = FakeClock::now;
        // Once the marker exists the shell has opened (and emptied) the
        // log, so the test can write it.
        return launcher.build.process != nullptr &&
               waitUntil([&] { return fileExists(root.path + "/ready"); });
    }
    void log(const std::string& content)
    {
        writeFile(root.path + "/private/build.log", content);
    }
};

const std::string kManyAccents = repeat("é", 50);
const std::string kVeryLong = "Extracting " + repeat("a", 200) + ".bin: 30%";

struct ProgressCase {
    const char* name;
    const char* log; // nullptr: no log file
    uint64_t elapsedMs;
    std::string news; // the log's news the line shows beside the time
};

// The time is shown as minutes and seconds by the ui (its message table's
// test covers "01:01" and "100:00"); the line carries the elapsed time.
const ProgressCase kProgress[] = {
    {"empty log", "", 0, ""},
    {"missing log", nullptr, 61999, ""},
    {"last line", "step 1\nstep 2\n", 5000, "step 2"},
    {"trailing blanks", "compiling   \n  \n\n", 59999, "compiling"},
    // Shown as the log viewer shows it: the tab as spaces to its stop.
    {"leading spaces kept, tabs as spaces", "a\n  \tlinking\n", 0, "        linking"},
    {"colour codes left out", "\x1b[1;32m 42%\x1b[0m done\n", 0, " 42% done"},
    // A line redrawn with carriage returns shows as a terminal shows it.
    {"carriage-return bar: its last piece", "go\n 10%\r 20%\r 30%\r\n", 0, " 30%"},
    {"bar ending in a carriage return",
     "Extracting game files:   0%\rExtracting game files:  50%\r", 6000,
     "Extracting game files:  50%"},
    {"a hundred minutes", "x", 100 * 60000, "x"},
    // A long line reaches the footer whole, which fits it to the panel
    // with its start kept and its names shortened.
    {"long line whole", "Extracting game files from the disc image, please wait a moment: 30%", 0,
     "Extracting game files from the disc image, please wait a moment: 30%"},
    {"long multi-byte line whole", kManyAccents.c_str(), 0, kManyAccents},
    // Past 120 cells the line loses its middle: its start and the count at
    // its end stay.
    {"very long line keeps its start and end", kVeryLong.c_str(), 0,
     "Extracting " + repeat("a", 48) + "..." + repeat("a", 49) + ".bin: 30%"},
};

TEST(BuildProgress, RefreshShowsTimeAndLastLogLine)
{
    ClockedBuild build;
    ASSERT_TRUE(build.begin());
    for (const ProgressCase& c : kProgress) {
        SCOPED_TRACE(c.name);
        if (c.log != nullptr) {
            build.log(c.log);
        } else {
            std::remove((build.root.path + "/private/build.log").c_str());
        }
        FakeClock::now = build.start + c.elapsedMs;
        build.launcher.build.nextPoll = 0;
        (void)pollBuild(build.launcher.build, taskScene(build.launcher));
        ASSERT_TRUE(settleBuildLook(build.launcher));
        EXPECT_EQ(build.launcher.build.progressLine, building(c.elapsedMs, c.news));
        EXPECT_LE(textCells(c.news), 120u);
    }
}

TEST(BuildProgress, RefreshesEvery500MillisecondsFromTheFirstFrame)
{
    ClockedBuild build;
    ASSERT_TRUE(build.begin());
    build.log("one\n");
    // nextBuildPoll is 0 from start-up, so the first poll refreshes at once
    // (the log is read off the frame, and shown when its answer comes).
    (void)pollBuild(build.launcher.build, taskScene(build.launcher));
    ASSERT_TRUE(settleBuildLook(build.launcher));
    EXPECT_EQ(build.launcher.build.progressLine, building(0, "one"));
    EXPECT_EQ(build.launcher.build.nextPoll, build.start + 500);

    build.log("two\n");
    FakeClock::now = build.start + 499;
    (void)pollBuild(build.launcher.build, taskScene(build.launcher));
    EXPECT_EQ(build.launcher.build.progressLine, building(0, "one"));
    FakeClock::now = build.start + 500;
    (void)pollBuild(build.launcher.build, taskScene(build.launcher));
    ASSERT_TRUE(settleBuildLook(build.launcher));
    EXPECT_EQ(build.launcher.build.progressLine, building(500, "two"));
    EXPECT_EQ(build.launcher.build.nextPoll, build.start + 1000);
}

TEST(BuildProgress, ALaterBuildKeepsStartingUntilTheEarlierRefreshTime)
{
    ClockedBuild build;
    build.launcher.build.nextPoll = FakeClock::now + 300;
    ASSERT_TRUE(build.begin());
    (void)pollBuild(build.launcher.build, taskScene(build.launcher));
    EXPECT_EQ(build.launcher.build.progressLine,
              said(MessageId::progressBuilding,
                   {clockArg("time", 0), phraseArg("line", MessageId::progressStartingNews)}));
    FakeClock::now += 300;
    (void)pollBuild(build.launcher.build, taskScene(build.launcher));
    EXPECT_EQ(build.launcher.build.progressLine, building(300, ""));
}

struct TailCase {
    const char* name;
    std::string log;
    std::string tail;
};

const TailCase kTails[] = {
    {"one line", "hello\n", "hello"},
    {"no final line feed", "a\nb", "b"},
    {"carriage returns: the last piece of the last line", "a\r\nb\rc\r\n", "c"},
    {"empty pieces behind a bar do not count", "x\n10%\r20%\r\r  \r", "20%"},
    {"only blanks", " \n \r\n\n", ""},
    {"tab is not blank", "a\n\t\n", "\t"},
    {"longer than the window", repeat("filler line\n", 600) + "  last one \n\n", "  last one"},
    // A last line longer than the window is cut to what the window holds.
    {"last line over the window", "head\n" + repeat("y", 5000) + "\n", repeat("y", 4095)},
    // The window opens on the second byte of a two-byte letter: the stray
    // byte is not shown.
    {"window opens inside a character", "head\n" + repeat("\xC3\xA9", 5000) + "\n",
     repeat("\xC3\xA9", 2047)},
};

TEST(BuildLog, TailIsTheLastNonBlankLineOfTheLast4096Bytes)
{
    TempDir root;
    Launcher launcher;
    launcher.gameRoot = root.path;
    EXPECT_EQ(readBuildLogTail(launcher.gameRoot), ""); // no log at all
    for (const TailCase& c : kTails) {
        SCOPED_TRACE(c.name);
        writeFile(root.path + "/private/build.log", c.log);
        EXPECT_EQ(readBuildLogTail(launcher.gameRoot), c.tail);
    }
}

} // namespace

namespace {

TEST(BuildProgress, ACarriageReturnBarIsFollowedStepByStep)
{
    BuildRoot build;
    installFixture("progress_bar.sh", build.root.path + "/build_game.sh");
    Launcher& launcher = build.launcher;
    EXPECT_EQ(startBuildNow(launcher).news, TaskNews::started);
    ASSERT_NE(launcher.build.process, nullptr);
    for (const std::string percent : {"0", "50", "100"}) {
        SCOPED_TRACE(percent);
        const std::string bar =
            "Extracting game files: " + std::string(3 - percent.size(), ' ') + percent + "%";
        EXPECT_TRUE(waitUntil([&] {
            EXPECT_EQ(pollBuild(launcher.build, taskScene(launcher)).news, TaskNews::none)
                << "the bar ends before its end";
            return launcher.build.progressLine.id == MessageId::progressBuilding &&
                   progressNews(launcher.build).ends_with(bar);
        })) << progressNews(launcher.build);
        writeFile(build.root.path + "/seen-" + percent, "");
    }
    TaskReport end;
    ASSERT_TRUE(runBuildToEnd(launcher, 10000, &end));
    EXPECT_EQ(end.news, TaskNews::buildFailed);
    EXPECT_EQ(end.message,
              said(MessageId::buildFailedLine, {textArg("line", "error: disc unreadable")}));
}

struct LogEntryCase {
    const char* why;
    void (*make)(const std::string& log);
};

const LogEntryCase kLogEntries[] = {
    {"a link to a file elsewhere",
     [](const std::string& log) { ASSERT_EQ(symlink("../victim", log.c_str()), 0); }},
    {"a link to a file not there yet",
     [](const std::string& log) { ASSERT_EQ(symlink("../not-there", log.c_str()), 0); }},
    // The shell's redirection would wait for a reader for ever.
    {"a FIFO", [](const std::string& log) { ASSERT_EQ(mkfifo(log.c_str(), 0644), 0); }},
};

TEST(BuildLog, ALinkOrFifoAtTheLogIsReplacedByAFreshFile)
{
    for (const LogEntryCase& c : kLogEntries) {
        SCOPED_TRACE(c.why);
        BuildRoot build;
        const std::string& root = build.root.path;
        const std::string log = root + "/private/build.log";
        writeScript(root + "/build_game.sh", "echo ok");
        writeFile(root + "/victim", "the player's own file\n");
        makeDirs(root + "/private");
        c.make(log);
        EXPECT_EQ(startBuildNow(build.launcher).news, TaskNews::started);
        ASSERT_NE(build.launcher.build.process, nullptr);
        TaskReport end;
        ASSERT_TRUE(runBuildToEnd(build.launcher, 5000, &end));
        EXPECT_EQ(end.news, TaskNews::buildDone);
        EXPECT_EQ(end.message, kComplete);
        struct stat info {};
        ASSERT_EQ(lstat(log.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(readFile(log), "ok\n");
        EXPECT_EQ(readFile(root + "/victim"), "the player's own file\n");
        EXPECT_FALSE(fileExists(root + "/not-there"));
    }
}

// What the script leaves at the log's path before it fails.
struct LeftLogCase {
    const char* why;
    const char* body;   // the build script's end, after its own log is gone
    std::string reason; // why the log could not be read
};

const LeftLogCase kLeftLogs[] = {
    // Opened for reading, a FIFO without a writer would hold the frame for
    // ever; it is not read at all.
    {"a FIFO", "mkfifo \"$log\"", "not a regular file"},
    {"a directory", "mkdir \"$log\"", "Is a directory"},
    {"nothing", ":", "No such file or directory"},
};

TEST(BuildLog, ALogTheScriptReplacedIsNeverWaitedForAndTheFailureSaysWhy)
{
    for (const LeftLogCase& c : kLeftLogs) {
        SCOPED_TRACE(c.why);
        BuildRoot build;
        writeScript(build.root.path + "/build_game.sh",
                    "log=\"$(dirname \"$0\")/private/build.log\"\nrm -f \"$log\"\n" +
                        std::string(c.body) + "\nexit 1");
        EXPECT_EQ(startBuildNow(build.launcher).news, TaskNews::started);
        ASSERT_NE(build.launcher.build.process, nullptr);
        TaskReport end;
        ASSERT_TRUE(runBuildToEnd(build.launcher, 5000, &end));
        EXPECT_EQ(end.news, TaskNews::buildFailed);
        EXPECT_EQ(end.message,
                  said(MessageId::buildFailedLogUnreadable, {textArg("reason", c.reason)}));
        EXPECT_EQ(readBuildLogTail(build.launcher.gameRoot), "");
    }
}

TEST(BuildLock, ASecondLauncherInTheSameRootDoesNotBuildWhileAnyOfTheBuildRuns)
{
    BuildRoot first;
    ASSERT_TRUE(startWaitingBuild(first.launcher));
    const int32_t group = first.launcher.build.pid;
    EXPECT_TRUE(buildRunsElsewhere(first.root.path));

    Launcher second;
    second.gameRoot = first.root.path;
    second.isoPath = "disc.iso";
    TaskReport report = startBuildNow(second);
    EXPECT_EQ(second.build.process, nullptr);
    EXPECT_EQ(report.news, TaskNews::says);
    EXPECT_EQ(report.message, said(MessageId::buildRunsElsewhere));

    // The first launcher dies without stopping its build (SIGKILL): its
    // lock goes with it, but the build's processes hold it on.
    close(first.launcher.build.lockFd);
    first.launcher.build.lockFd = -1;
    report = startBuildNow(second);
    EXPECT_EQ(second.build.process, nullptr);
    EXPECT_EQ(report.news, TaskNews::says);
    EXPECT_EQ(report.message, said(MessageId::buildRunsElsewhere));

    // Once nothing of that build is left, the root is free.
    kill(-group, SIGKILL);
    ASSERT_TRUE(runBuildToEnd(first.launcher));
    EXPECT_TRUE(waitUntil([&] { return !buildRunsElsewhere(first.root.path); }));
    ASSERT_TRUE(startWaitingBuild(second));
    EXPECT_TRUE(buildRunsElsewhere(first.root.path));
    endStoppingBuilds(second.build, 1000);
    EXPECT_FALSE(buildRunsElsewhere(first.root.path)) << "a stopped build frees the root";
}

TEST(BuildLock, ABuildStartedAgainWhileTheLastOneStopsKeepsTheLock)
{
    BuildRoot build;
    Launcher& launcher = build.launcher;
    ASSERT_TRUE(startWaitingBuild(launcher));
    EXPECT_EQ(cancelBuild(launcher.build).message, said(MessageId::buildCancelled));
    std::remove((build.root.path + "/ready").c_str());
    ASSERT_TRUE(startWaitingBuild(launcher));
    EXPECT_TRUE(buildRunsElsewhere(build.root.path));
}

} // namespace
