// The tasks through the launcher's start-up, frame loop and shutdown: an
// update whose output is far larger than a pipe read while frames go on,
// a shutdown or a Cancel that leaves no process of the build behind, and a
// launcher started beside a build that runs.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/selection.h"
#include "core/launcher.h"
#include "offscreen_launcher.h"
#include "task_helpers.h"
#include "tasks/build.h"
#include "tasks/process.h"
#include "tasks/update.h"

namespace {

// A start-up check through the real frame loop, on a root whose update
// script prints `body`.
struct LauncherWithUpdate {
    ReleaseRoot release;
    OffscreenLauncher app;
    explicit LauncherWithUpdate(const std::string& body) : release(body) {}
    bool start()
    {
        if (!app.start(release.root.path)) {
            return false;
        }
        if (app.launcher.update.process == nullptr) {
            showTaskReport(app.launcher, startUpdate(app.launcher.update, updateScene(app.launcher),
                                                     true)); // "Check at Startup" may be off
        }
        return app.launcher.update.process != nullptr;
    }
};

TEST(UpdateOutput, TenMebibytesBeforeTheVersionAreReadWhileFramesGoOn)
{
    LauncherWithUpdate run("yes 'downloading release notes, please wait' | head -c 10485760\n"
                           "printf '\\n8.1.0\\n'");
    ASSERT_TRUE(run.start());
    Launcher& launcher = run.app.launcher;
    const std::string statusBefore = words(launcher.statusMessage);
    int framesWhileRunning = 0;
    size_t largestTail = 0;
    // Without draining, the script would block on the full pipe forever
    // and the frame cap would end the test.
    while (launcher.update.process != nullptr && framesWhileRunning < 20000) {
        run.app.frames(1);
        ++framesWhileRunning;
        largestTail = std::max(largestTail, launcher.update.output.size());
    }
    EXPECT_EQ(launcher.update.process, nullptr);
    EXPECT_GT(framesWhileRunning, 1);
    EXPECT_LE(largestTail, 2 * kOutputTailBytes);
    EXPECT_EQ(launcher.update.latestVersion, "8.1.0");
    EXPECT_EQ(launcher.update.updateMessage, "Version 8.1.0 is available. Choose Install");
    EXPECT_EQ(launcher.statusMessage, statusBefore);
}

TEST(Shutdown, StopsTheBuildGroupAndKillsTheUpdateChild)
{
    LauncherWithUpdate run("echo $$ >\"$(dirname \"$0\")/pid\"\nexec sleep 60");
    ASSERT_TRUE(run.start());
    installFixture("group_build.sh", run.release.root.path + "/build_game.sh");
    run.app.launcher.isoPath = "disc.iso";
    showTaskReport(run.app.launcher, startBuildNow(run.app.launcher));
    ASSERT_NE(run.app.launcher.build.process, nullptr);
    const int32_t group = run.app.launcher.build.pid;
    ASSERT_TRUE(waitUntil([&] { return processGroup(group).size() >= 6; }));
    const int update = waitForPidFile(run.release.root.path + "/tools/pid");
    ASSERT_GT(update, 0);
    run.app.frames(2);

    {
        // The second request comes as soon as it counts.
        FakeClock clock(SDL_GetTicks());
        run.app.pushQuit();
        run.app.frames(1); // arms the exit confirmation
        clock.advance(kConfirmMinGapMs);
        run.app.pushQuit();
        run.app.frames(1);
    }
    EXPECT_EQ(run.app.finish(), 1);

    EXPECT_EQ(processEntry(update).state, '\0');
    EXPECT_TRUE(waitUntil([&] { return processGroup(group).empty(); }, 5000));
    killGroup(group);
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
        showTaskReport(launcher, startBuildNow(launcher));
        ASSERT_NE(launcher.build.process, nullptr);
        const int32_t group = launcher.build.pid;
        ASSERT_TRUE(waitUntil(
            [&] { return fileExists(root.path + "/ready") && processGroup(group).size() >= 2; }));

        const int stubborn = waitForPidFile(root.path + "/stubborn.pid");
        ASSERT_GT(stubborn, 0);
        if (c.quit) {
            {
                FakeClock clock(SDL_GetTicks());
                app.pushQuit();
                app.frames(1);
                clock.advance(kConfirmMinGapMs);
                app.pushQuit();
                app.frames(1);
            }
            EXPECT_EQ(app.session.loop.exitCode, 1);
            EXPECT_EQ(app.finish(), 1);
            // The shutdown waited for the grace and its SIGKILL.
            const char state = processEntry(stubborn).state;
            EXPECT_TRUE(state == '\0' || state == 'Z') << state;
        } else {
            showTaskReport(launcher, cancelBuild(launcher.build));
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

TEST(BuildLock, ALauncherStartingBesideARunningBuildSaysSo)
{
    BuildRoot build;
    ASSERT_TRUE(startWaitingBuild(build.launcher));
    OffscreenLauncher second;
    ASSERT_TRUE(second.start(build.root.path));
    EXPECT_EQ(second.launcher.statusMessage, words(said(MessageId::buildRunsElsewhere)));
}

} // namespace
