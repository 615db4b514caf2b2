// The tasks through the launcher's start-up, frame loop and shutdown: an
// update whose output is far larger than a pipe read while frames go on,
// a shutdown or a Cancel that leaves no process of the build behind, a
// launcher started beside a build that runs, and a game folder that stops
// answering while a build runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>

#include "app/selection.h"
#include "core/launcher.h"
#include "offscreen_launcher.h"
#include "screens/log_viewer.h"
#include "task_helpers.h"
#include "tasks/build.h"
#include "tasks/build_log.h"
#include "tasks/process.h"
#include "tasks/update.h"
#include "ui/layout.h"
#include "ui_test_helpers.h"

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

// A read of the game folder that gives no answer until the test lets it go:
// a real job whose work waits on the gate, as a read of a folder that
// stopped answering waits in the kernel. Its answer then wakes the frame
// loop as any job's does.
struct ReadGate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        opened.wait(lock, [&] { return open; });
    }
    void letGo()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        opened.notify_all();
    }
};

template <typename T>
std::shared_ptr<FolderJob<T>> heldRead(const std::shared_ptr<ReadGate>& gate, T answer)
{
    return startFolderJob<T>(
        [gate, answer] {
            gate->wait();
            return answer;
        },
        ticksNow());
}

const std::string kSilence = "The game folder is not answering";
// Where the log viewer draws the line under its title, and its first row.
constexpr float kViewerHeadingY = 54;
constexpr float kViewerFirstRowY = kHeadingHairlineY + 6;

// A build running under the frame loop on the fake clock, its progress
// line showing the log's last line; the test holds the reads it chooses.
class SilentFolderTest : public ::testing::Test {
  protected:
    FakeClock clock;
    TempDir root;
    OffscreenLauncher app;
    std::shared_ptr<ReadGate> gate = std::make_shared<ReadGate>();
    uint64_t startedAt = 0;

    void SetUp() override
    {
        ASSERT_TRUE(app.start(root.path));
        l().isoPath = "disc.iso";
        ASSERT_TRUE(startWaitingBuild(l()));
        startedAt = l().build.startedAt;
        // The shell made the log empty as the build started.
        writeFile(root.path + "/private/build.log", "Reading disc.iso\nStep 6 of 60\n");
        clock.advance(500);
        settle();
        ASSERT_EQ(progressNews(l().build), "Step 6 of 60");
    }
    void TearDown() override
    {
        gate->letGo(); // a read still held ends, whoever let go of it
    }
    Launcher& l()
    {
        return app.launcher;
    }
    // Frames until no read of the folder that has come back is left untaken.
    void settle()
    {
        ASSERT_TRUE(waitUntil([&] {
            app.frames(1);
            const LogViewer& v = l().logViewer;
            return l().build.look == nullptr && v.opening == nullptr && v.following == nullptr;
        }));
    }
    // What the footer's description lines say, joined, as the frame draws them.
    std::string footer()
    {
        std::vector<Drawn> lines;
        for (const Drawn& d : drawnTexts(app)) {
            if (d.x == kListLeft && d.y >= kFooterBar.y) {
                lines.push_back(d);
            }
        }
        std::sort(lines.begin(), lines.end(),
                  [](const Drawn& a, const Drawn& b) { return a.y < b.y; });
        std::string joined;
        for (const Drawn& d : lines) {
            joined += (joined.empty() ? "" : " ") + d.text;
        }
        return joined;
    }
    // What the log viewer draws on its line at `y`.
    std::string viewerLine(float y)
    {
        for (const Drawn& d : drawnTexts(app)) {
            if (d.x == kListLeft && d.y == y) {
                return d.text;
            }
        }
        return {};
    }
    // The progress line's time and news, as the last refresh made them.
    std::string progress()
    {
        return words(l().build.progressLine);
    }
};

TEST_F(SilentFolderTest, TheClockGoesOnAndTheFooterSaysItUntilTheLogReadAnswers)
{
    const std::string described = footer();
    ASSERT_NE(described, kSilence);
    l().build.look = heldRead(gate, BuildLook{"Step 9 of 60", false});
    const uint64_t heldAt = FakeClock::now;

    // Held for less than 2 s: the clock moves, nothing is said yet.
    clock.advance(1500);
    app.frames(2);
    EXPECT_EQ(progressTime(l().build), FakeClock::now - startedAt);
    EXPECT_EQ(progressNews(l().build), "Step 6 of 60");
    EXPECT_EQ(footer(), described);

    // 2 s without an answer: the footer says so, in the accent colour of a
    // status, and the clock goes on counting from the build's start beside
    // the last news the log gave.
    FakeClock::now = heldAt + kFolderAnswerMs;
    app.frames(2);
    EXPECT_EQ(footer(), kSilence);
    EXPECT_TRUE(footerShowsStatus(l()));
    EXPECT_EQ(progress(), "BUILDING 00:02 Step 6 of 60");
    const struct {
        uint64_t sinceStart;
        const char* clock;
    } later[] = {{3000, "00:03"}, {4999, "00:04"}, {61000, "01:01"}};
    for (const auto& c : later) {
        FakeClock::now = startedAt + c.sinceStart;
        app.frames(2);
        EXPECT_EQ(progress(), std::string("BUILDING ") + c.clock + " Step 6 of 60");
        EXPECT_EQ(footer(), kSilence);
    }

    // The read comes back: its line shows and the footer describes again.
    gate->letGo();
    settle();
    EXPECT_EQ(progressNews(l().build), "Step 9 of 60");
    EXPECT_EQ(footer(), described);
    EXPECT_FALSE(footerShowsStatus(l()));
}

// The log viewer's read held: its first read (the band says it is reading
// until the lines come), or a follow once the lines are shown (the heading
// says how much they are). Either way that line and the footer say the
// folder is silent after 2 s, and both come back when the read answers.
struct HeldViewerRead {
    const char* which;
    bool linesFirst;    // the first read has answered before the read held
    float y;            // the line that says it: the band's first, or the heading's
    const char* before; // there while the read is held, up to 2 s
    const char* after;  // once it has answered
    void (*hold)(LogViewer&, const std::shared_ptr<ReadGate>&, const std::string& log);
};

const HeldViewerRead kHeldViewerReads[] = {
    {"its first read", false, kViewerFirstRowY, "Reading private/build.log...", "Reading disc.iso",
     [](LogViewer& v, const std::shared_ptr<ReadGate>& gate, const std::string& log) {
         abandonFolderJob(v.opening);
         v.opening = heldRead(gate, readBuildLogEnd(log));
     }},
    {"a follow", true, kViewerHeadingY, "all 2 lines of 30 B", "all 3 lines of 43 B",
     [](LogViewer& v, const std::shared_ptr<ReadGate>& gate, const std::string& log) {
         v.following = heldRead(gate, readLogFollow(followFrom(v.log), log));
     }},
};

TEST_F(SilentFolderTest, TheLogViewerSaysItInPlaceOfItsHeadingUntilItsReadAnswers)
{
    const std::string log = root.path + "/private/build.log";
    for (const HeldViewerRead& c : kHeldViewerReads) {
        SCOPED_TRACE(c.which);
        gate = std::make_shared<ReadGate>();
        writeFile(log, "Reading disc.iso\nStep 6 of 60\n");
        // Opened as its key opens it, but outside a frame: a frame's poll
        // could take the first read's answer before the test holds it.
        openLogViewer(l());
        ASSERT_TRUE(l().logViewer.open);
        if (c.linesFirst) {
            settle();
        }
        std::ofstream(log, std::ios::app) << "Step 7 of 60\n";
        c.hold(l().logViewer, gate, log);
        const std::string described = footer();
        EXPECT_EQ(viewerLine(c.y), c.before);

        clock.advance(kFolderAnswerMs - 1);
        app.frames(2);
        EXPECT_EQ(viewerLine(c.y), c.before);
        EXPECT_EQ(footer(), described);
        clock.advance(1);
        app.frames(2);
        EXPECT_EQ(viewerLine(c.y), kSilence);
        EXPECT_EQ(footer(), kSilence);

        gate->letGo();
        settle();
        EXPECT_EQ(viewerLine(c.y), c.after);
        EXPECT_EQ(footer(), described);
        EXPECT_EQ(l().logViewer.log.lines.back().text, "Step 7 of 60");
        app.pushKey(SDLK_ESCAPE);
        app.frames(1);
        ASSERT_FALSE(l().logViewer.open);
    }
}

// The progress line's look and the open viewer's follow both held, as a
// hung folder holds every read of the log: the footer says it until the
// last of them has answered, and the clock counts on throughout.
TEST_F(SilentFolderTest, TheFooterClearsOnceEveryHeldReadHasAnswered)
{
    app.pushKey(SDLK_L);
    settle();
    const std::string heading = viewerLine(kViewerHeadingY);
    const std::string described = footer();
    auto viewerGate = std::make_shared<ReadGate>();
    l().build.look = heldRead(gate, BuildLook{"Step 9 of 60", false});
    l().logViewer.following = heldRead(viewerGate, LogFollowRead{});

    clock.advance(kFolderAnswerMs);
    app.frames(2);
    EXPECT_EQ(footer(), kSilence);
    EXPECT_EQ(viewerLine(kViewerHeadingY), kSilence);
    const uint64_t silentAt = progressTime(l().build);

    gate->letGo();
    EXPECT_TRUE(waitUntil([&] {
        app.frames(1);
        return l().build.look == nullptr;
    }));
    EXPECT_EQ(progressNews(l().build), "Step 9 of 60");
    EXPECT_EQ(footer(), kSilence) << "the viewer's read still waits";
    EXPECT_EQ(viewerLine(kViewerHeadingY), kSilence);

    clock.advance(1000);
    app.frames(2);
    EXPECT_EQ(progressTime(l().build), silentAt + 1000);
    viewerGate->letGo();
    settle();
    EXPECT_EQ(viewerLine(kViewerHeadingY), heading);
    EXPECT_EQ(footer(), described);
}

// Cancel and quitting answer at once while the folder is silent: neither
// waits for the read that is held (shutdown leaves it behind).
TEST_F(SilentFolderTest, CancelAndQuitDoNotWaitForTheHeldRead)
{
    l().build.look = heldRead(gate, BuildLook{"Step 9 of 60", false});
    std::shared_ptr<FolderJob<BuildLook>> held = l().build.look;
    clock.advance(kFolderAnswerMs);
    app.frames(2);
    ASSERT_EQ(footer(), kSilence);
    const int32_t group = l().build.pid;

    const SDL_FRect cancel = l().hits.cancelRect;
    ASSERT_GT(cancel.w, 0);
    app.pushClick(cancel.x + cancel.w / 2, cancel.y + cancel.h / 2);
    app.frames(1);
    EXPECT_EQ(l().build.process, nullptr);
    EXPECT_EQ(l().statusMessage, "Build cancelled");
    EXPECT_EQ(footer(), "Build cancelled");
    EXPECT_TRUE(pollUntilGroupEmpty(l(), group));

    app.pushQuit();
    app.frames(1);
    EXPECT_EQ(app.finish(), 1);
    EXPECT_FALSE(held->core.ended.load()) << "the read was still held at shutdown";
    killGroup(group);
}

// With the game built and no build running, the build lock is looked at
// every second (PLAY shows as unavailable while another launcher builds):
// a look that does not answer is said the same way, until it does.
TEST(SilentFolder, AHeldLookAtTheBuildLockIsSaidUntilItAnswers)
{
    FakeClock clock;
    TempDir root;
    writeScript(root.path + "/build/recomp-program/recomp_program_runner", "exit 0");
    OffscreenLauncher app;
    ASSERT_TRUE(app.start(root.path));
    Launcher& l = app.launcher;
    ASSERT_TRUE(l.gameBuilt);
    auto footer = [&] { return footerDescriptionText(l); };
    app.frames(1);
    const std::string described = footer();
    auto gate = std::make_shared<ReadGate>();
    abandonFolderJob(l.build.lockLook);
    l.build.lockLook = heldRead(gate, true);

    clock.advance(kFolderAnswerMs - 1);
    app.frames(2);
    EXPECT_EQ(footer(), described);
    clock.advance(1);
    app.frames(2);
    EXPECT_EQ(footer(), kSilence);
    EXPECT_TRUE(footerShowsStatus(l));

    gate->letGo();
    EXPECT_TRUE(waitUntil([&] {
        app.frames(1);
        return l.build.lockLook == nullptr;
    }));
    EXPECT_TRUE(l.build.lockHeldElsewhere) << "its answer is taken";
    EXPECT_EQ(footer(), described);
}

} // namespace
