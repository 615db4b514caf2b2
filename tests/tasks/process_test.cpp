// Child process control: argument vectors, exit codes, the captured
// output and the stop sequence of a build's whole process group.
#include <gtest/gtest.h>

#include "core/launcher.h"
#include "task_helpers.h"
#include "tasks/build.h"
#include "tasks/process.h"
#include "test_support.h"

namespace {

// A directory name and a disc path that a shell would split, expand or
// cut short if either were ever re-read as shell text.
const std::string kAwkwardName = "my games 'one' \"two\" $HOME; echo x\nline2";

TEST(LoggedScript, AwkwardRootAndDiscPathArriveAsOneUnchangedArgumentEach)
{
    TempDir base;
    const std::string root = base.path + "/" + kAwkwardName;
    installFixture("record_args.sh", root + "/build_game.sh");
    makeDirs(root + "/private");
    const std::string disc = root + "/disc 'a' \"b\" $PATH; rm -rf x\n2.iso";

    Launcher launcher;
    launcher.gameRoot = root;
    launcher.isoPath = disc;
    startBuild(launcher);
    ASSERT_NE(launcher.buildProcess, nullptr) << launcher.statusMessage;
    ASSERT_TRUE(runBuildToEnd(launcher));

    EXPECT_EQ(readFields(root + "/args.out"),
              (std::vector<std::string>{root + "/build_game.sh", "1", disc}));
    EXPECT_EQ(readFile(root + "/private/build.log"), "arguments recorded\n");
    EXPECT_EQ(launcher.statusMessage, "Build complete. Choose Play (or press F5) to start");
}

TEST(LoggedScript, ScriptGetsTheBuildEnvironmentAndLeadsItsOwnProcessGroup)
{
    TempDir root;
    writeScript(root.path + "/env.sh",
                "echo \"$PYTHONUNBUFFERED $PYTHONIOENCODING\"; touch \"$(dirname \"$0\")/ready\"; "
                "exec sleep 60");
    int32_t pid = 0;
    SDL_Process* process =
        startLoggedScript(root.path + "/log", root.path + "/env.sh", "unused", &pid);
    ASSERT_NE(process, nullptr);
    ASSERT_TRUE(waitUntil([&] { return fileExists(root.path + "/ready"); }));
    // setsid detaches the shell's own process, so the pid read from SDL is
    // also the id of the group a cancel signals.
    EXPECT_GT(pid, 0);
    EXPECT_EQ(processEntry(pid).pgid, pid);
    EXPECT_EQ(readFile(root.path + "/log"), "1 utf-8\n");
    killAndReap(process);
    EXPECT_EQ(processEntry(pid).state, '\0');
}

struct ExitCase {
    const char* name;
    const char* body;
    int exitCode;
};

const ExitCase kExitCases[] = {
    {"normal end", "exit 0", 0},        {"own failure status", "exit 3", 3},
    {"status 255", "exit 255", 255},    {"killed", "kill -9 $$", -9},
    {"terminated", "kill -15 $$", -15},
};

TEST(CapturedScript, ReportsExitStatusOrNegatedSignal)
{
    TempDir root;
    for (const ExitCase& c : kExitCases) {
        SCOPED_TRACE(c.name);
        writeScript(root.path + "/s.sh", c.body);
        SDL_Process* process = startCapturedScript("/bin/sh", root.path + "/s.sh", "check");
        ASSERT_NE(process, nullptr);
        int exitCode = 12345;
        ASSERT_TRUE(waitUntil([&] { return pollProcess(process, &exitCode); }));
        EXPECT_EQ(exitCode, c.exitCode);
        EXPECT_EQ(collectOutput(process), "");
    }
}

TEST(CapturedScript, PollDoesNotWaitForARunningChild)
{
    TempDir root;
    writeScript(root.path + "/s.sh", "exec sleep 60");
    SDL_Process* process = startCapturedScript("/bin/sh", root.path + "/s.sh", "check");
    ASSERT_NE(process, nullptr);
    int exitCode = 77;
    EXPECT_FALSE(pollProcess(process, &exitCode));
    EXPECT_EQ(exitCode, 0); // preset before every poll
    killAndReap(process);
}

TEST(CapturedScript, AMissingInterpreterFailsToStart)
{
    EXPECT_EQ(startCapturedScript("/nonexistent/python3", "/nonexistent/update.py", "check"),
              nullptr);
    EXPECT_STRNE(SDL_GetError(), "");
}

// Starts group_build.sh as the build and waits until all its children run.
struct RunningGroupBuild {
    TempDir root;
    Launcher launcher;
    int32_t group = 0;

    bool start()
    {
        installFixture("group_build.sh", root.path + "/build_game.sh");
        launcher.gameRoot = root.path;
        launcher.isoPath = root.path + "/disc.iso";
        startBuild(launcher);
        if (launcher.buildProcess == nullptr) {
            return false;
        }
        group = launcher.buildPid;
        // The lead, two sleeps, the nested shell and its two sleeps.
        return waitUntil(
            [&] { return fileExists(root.path + "/ready") && processGroup(group).size() >= 6; });
    }
    ~RunningGroupBuild()
    {
        endStoppingBuilds(launcher, 1000);
        killGroup(group);
    }
};

TEST(StopBuild, CancelEndsEveryProcessOfTheBuildGroup)
{
    RunningGroupBuild build;
    ASSERT_TRUE(build.start());
    EXPECT_EQ(processEntry(build.group).pgid, build.group);
    build.launcher.exitArmed = true;
    build.launcher.statusMessage = "A build is running. Exit again (or click Cancel) to stop it";

    cancelBuild(build.launcher);

    EXPECT_EQ(build.launcher.buildProcess, nullptr);
    EXPECT_EQ(build.launcher.progressLine, "");
    EXPECT_FALSE(build.launcher.exitArmed);
    EXPECT_EQ(build.launcher.statusMessage, "Build cancelled");
    EXPECT_EQ(build.launcher.buildPid, build.group); // kept after the stop
    ASSERT_EQ(build.launcher.stoppingBuilds.size(), 1u);
    EXPECT_FALSE(build.launcher.stoppingBuilds[0].killed) << "no grace is waited for at once";
    // The group's SIGTERM is delivered before stopBuild returns; the lead is
    // reaped by a later poll and the orphans by init a moment later.
    EXPECT_TRUE(pollUntilGroupEmpty(build.launcher, build.group))
        << processGroup(build.group).size() << " processes left in group " << build.group;
    // A stopped build never reaches the completion handling.
    pollBuild(build.launcher);
    EXPECT_EQ(build.launcher.statusMessage, "Build cancelled");
}

// How a running build ends: the Cancel control, or a second exit request
// within the confirmation window, whose shutdown stops the build.
struct StopCase {
    const char* why;
    bool quit;
};

const StopCase kStops[] = {
    {"Cancel", false},
    {"quit during the build, then shutdown", true},
};

TEST(StopBuild, AGrandchildThatIgnoresSigtermDoesNotOutliveTheBuild)
{
    for (const StopCase& c : kStops) {
        SCOPED_TRACE(c.why);
        TempDir root;
        installFixture("stubborn_build.sh", root.path + "/build_game.sh");
        OffscreenLauncher app;
        ASSERT_TRUE(app.start(root.path));
        Launcher& launcher = app.launcher;
        launcher.isoPath = "disc.iso";
        startBuild(launcher);
        ASSERT_NE(launcher.buildProcess, nullptr);
        const int32_t group = launcher.buildPid;
        ASSERT_TRUE(waitUntil(
            [&] { return fileExists(root.path + "/ready") && processGroup(group).size() >= 2; }));

        const int stubborn = waitForPidFile(root.path + "/stubborn.pid");
        ASSERT_GT(stubborn, 0);
        if (c.quit) {
            app.pushQuit();
            app.frames(1);
            app.pushQuit();
            app.frames(1);
            EXPECT_EQ(app.session.loop.exitCode, 1);
            EXPECT_EQ(app.finish(), 1);
            // The shutdown waited for the grace and its SIGKILL.
            const char state = processEntry(stubborn).state;
            EXPECT_TRUE(state == '\0' || state == 'Z') << state;
        } else {
            cancelBuild(launcher);
            EXPECT_EQ(launcher.statusMessage, "Build cancelled");
            // The cancel did not wait out the grace: the process that
            // ignores SIGTERM is still running, and the frames that follow
            // end it.
            const char state = processEntry(stubborn).state;
            EXPECT_TRUE(state != '\0' && state != 'Z') << state;
        }
        EXPECT_TRUE(pollUntilGroupEmpty(launcher, group))
            << processGroup(group).size() << " processes left in group " << group;
        killGroup(group);
    }
}

TEST(StopBuild, WithoutAPidOnlyTheLeadIsKilled)
{
    RunningGroupBuild build;
    ASSERT_TRUE(build.start());
    const int lead = build.group;
    build.launcher.buildPid = 0;
    build.launcher.exitArmed = true;

    cancelBuild(build.launcher);

    EXPECT_EQ(build.launcher.buildProcess, nullptr);
    EXPECT_TRUE(waitUntil([&] {
        pollBuild(build.launcher);
        return processEntry(lead).state == '\0';
    })) << "killed and reaped";
    EXPECT_EQ(build.launcher.progressLine, "");
    EXPECT_FALSE(build.launcher.exitArmed);
    EXPECT_EQ(build.launcher.statusMessage, "Build cancelled");
    // No group signal went out: the script's children are still there.
    EXPECT_GE(processGroup(build.group).size(), 5u);
}

TEST(StopBuild, AnEndedButUnpolledBuildIsStoppedWithoutACompletionMessage)
{
    BuildRoot fixture;
    Launcher& launcher = fixture.launcher;
    installFixture("ends_leaving_child.sh", fixture.root.path + "/build_game.sh");
    startBuild(launcher);
    ASSERT_NE(launcher.buildProcess, nullptr);
    const int32_t group = launcher.buildPid;
    // The lead has exited (a zombie until reaped); its child lives on.
    ASSERT_TRUE(waitUntil([&] { return processEntry(group).state == 'Z'; }));
    ASSERT_FALSE(processGroup(group).empty());

    cancelBuild(launcher);

    EXPECT_EQ(launcher.buildProcess, nullptr);
    EXPECT_EQ(launcher.statusMessage, "Build cancelled");
    EXPECT_TRUE(pollUntilGroupEmpty(launcher, group));
    EXPECT_EQ(launcher.statusMessage, "Build cancelled");
    killGroup(group);
}

TEST(StopBuild, NoBuildMeansNothingHappens)
{
    Launcher launcher;
    launcher.progressLine = "Downloading update 2.0...";
    launcher.exitArmed = true;
    stopBuild(launcher);
    EXPECT_EQ(launcher.progressLine, "Downloading update 2.0...");
    EXPECT_TRUE(launcher.exitArmed);
}

} // namespace
