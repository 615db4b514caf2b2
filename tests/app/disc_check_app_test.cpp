// The disc check through the real start-up and frame loop: it starts for
// the stored disc and for a chosen one when the game root has a manifest,
// its answer is the disc sentence, a kept answer needs no read of the
// image, Build Game asks twice past a running, damaged or unknown check,
// and another disc, a build or the shutdown stops the reading. The check's
// reads go through a gate the test opens read by read, standing in for a
// slow drive or one that stops answering.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "app/actions.h"
#include "app/disc_check_task.h"
#include "app/disc_choice.h"
#include "core/draw_ops.h"
#include "core/launcher.h"
#include "offscreen_launcher.h"
#include "screens/tabs.h"
#include "tasks/build.h"
#include "tasks/disc_check.h"
#include "tasks/disc_check_job.h"
#include "tasks/disc_check_keep.h"

namespace {

// --- The gate: every piece the check reads of a file waits for a permit ------
// (the reads of the file system's tables and of the executable, all small,
// go through).

constexpr size_t kGatedReadBytes = 1u << 20;

std::mutex gGateMutex;
std::condition_variable gGateOpened;
int64_t gPermits = -1; // -1: every read goes through
std::atomic<int> gReads{0};
std::atomic<int> gReadsAfterStop{0};
std::atomic<uint64_t> gBytesRead{0};
const std::atomic<bool>* gStopFlag = nullptr;
// The image whose reads after gStopFlag rose are counted (its inode).
std::atomic<ino_t> gStoppedImage{0};

bool readsStoppedImage(int fd)
{
    struct stat st {};
    return fstat(fd, &st) == 0 && st.st_ino == gStoppedImage.load();
}

ssize_t gatedRead(int fd, void* into, size_t count, off_t offset)
{
    {
        std::unique_lock<std::mutex> lock(gGateMutex);
        if (count >= kGatedReadBytes) {
            gGateOpened.wait(lock, [] { return gPermits != 0; });
            if (gPermits > 0) {
                --gPermits;
            }
        }
        if (gStopFlag != nullptr && gStopFlag->load() && readsStoppedImage(fd)) {
            ++gReadsAfterStop;
        }
    }
    ++gReads;
    const ssize_t got = pread(fd, into, count, offset);
    if (got > 0) {
        gBytesRead += uint64_t(got);
    }
    return got;
}

void setPermits(int64_t permits)
{
    std::lock_guard<std::mutex> lock(gGateMutex);
    gPermits = permits;
    gGateOpened.notify_all();
}

struct Gate {
    Gate()
    {
        gPermits = -1;
        gReads = 0;
        gReadsAfterStop = 0;
        gBytesRead = 0;
        gStopFlag = nullptr;
        setDiscReadCall(gatedRead);
    }
    ~Gate()
    {
        // A check still waiting at the gate ends before the seam goes.
        setPermits(-1);
        setDiscReadCall(nullptr);
    }
};

// --- The game root ---------------------------------------------------------

// A file of 6 MiB of random bytes at a known sector: several of the check's
// pieces, and a byte to flip at a known place.
constexpr uint32_t kBigSector = 64;
const DiscImageFile kBig{"intro.bik", 6u << 20, 9, kBigSector};

DiscImagePlan goodPlan()
{
    DiscImagePlan plan;
    plan.files = {kBig};
    return plan;
}

// A file of 40 MiB of zeros (sparse, quick to write): a check of 20 pieces
// that the gate lets through one by one.
DiscImagePlan slowPlan()
{
    DiscImagePlan plan;
    plan.files = {{"movie.bik", 40u << 20, 0, 0}};
    return plan;
}

// A game root whose build script waits, and whose manifest lists the
// release of `known` (none without `withManifest`).
struct CheckedRoot {
    TempDir root;
    DiscImagePlan known;
    explicit CheckedRoot(bool withManifest = true, DiscImagePlan knownPlan = goodPlan())
        : known(std::move(knownPlan))
    {
        writeFile(root.path + "/build_game.sh", "#!/bin/sh\nsleep 30\n", 0755);
        makeDirs(root.path + "/private");
        if (withManifest) {
            const std::string good = makeDiscImage(root.path + "/known/good.iso", known);
            const DiscReleaseScan scan = scanDiscRelease(good, "demo");
            EXPECT_EQ(scan.problem, DiscCheckProblem::none);
            writeFile(root.path + "/" + kDiscManifestFile, formatDiscManifest({{scan.release}}));
        }
    }
    std::string image(const std::string& name) const
    {
        return makeDiscImage(root.path + "/" + name, known);
    }
    std::string image(const std::string& name, const DiscImagePlan& plan) const
    {
        return makeDiscImage(root.path + "/" + name, plan);
    }
    void storeDisc(const std::string& image) const
    {
        writeFile(root.path + "/private/launcher.json",
                  "{\"checkUpdates\": false, \"game_source\": \"" + image + "\"}\n");
    }
};

bool checkAnswered(OffscreenLauncher& app)
{
    return waitUntil([&] {
        app.frames(1);
        const DiscCheckRun* run = app.launcher.discCheck.get();
        return run != nullptr && run->outcome.has_value();
    });
}

bool buildStarts(OffscreenLauncher& app)
{
    return waitUntil([&] {
        app.frames(1);
        return app.launcher.build.process != nullptr;
    });
}

// Frames until the check is under way and its progress has been read.
bool checkUnderWay(OffscreenLauncher& app, FakeClock& clock)
{
    return waitUntil([&] {
        clock.advance(kDiscCheckShowMs);
        app.frames(1);
        const DiscCheckRun* run = app.launcher.discCheck.get();
        return run != nullptr && discCheckRunning(*run) && run->total != 0;
    });
}

// --- Answers and the Build press ----------------------------------------------

struct AnswerCase {
    const char* name;
    bool withManifest;
    void (*spoil)(const std::string& image); // nullptr: the image stays good
    DiscImagePlan plan;
    const char* sentence; // the disc sentence once the check answered
    const char* warning;  // what the first Build press says; nullptr: it builds
};

DiscImagePlan otherRelease()
{
    DiscImagePlan plan = goodPlan();
    plan.titleId = 0x5A440003; // another executable: a release the manifest lacks
    return plan;
}

const AnswerCase kAnswers[] = {
    {"good", true, nullptr, goodPlan(), "disc.iso is Disc 2 of 2 (title 5A440002), verified",
     nullptr},
    {"one byte changed", true,
     [](const std::string& image) { flipByte(image, uint64_t(kBigSector) * 2048 + 4097); },
     goodPlan(),
     // The whole sentence is too long beside the controller's hint.
     "disc.iso is damaged: files/intro.bik. Dump the disc again",
     "Damaged image (files/intro.bik): dump the disc again, or press again to build anyway"},
    {"unknown release", true, nullptr, otherRelease(),
     "disc.iso is Disc 2 of 2 (title 5A440003), an unknown release",
     "An unknown release of the disc: press again to build anyway"},
    {"no manifest", false, nullptr, goodPlan(),
     "Disc: disc.iso is Disc 2 of 2 (title 5A440002). Not built yet", nullptr},
};

TEST(DiscCheckApp, AChosenDiscSaysItsAnswerAndBuildGameFollowsIt)
{
    for (const AnswerCase& c : kAnswers) {
        SCOPED_TRACE(c.name);
        CheckedRoot root(c.withManifest);
        const std::string image = root.image("disc.iso", c.plan);
        if (c.spoil != nullptr) {
            c.spoil(image);
        }
        OffscreenLauncher app;
        ASSERT_TRUE(app.start(root.root.path));
        Launcher& l = app.launcher;
        ASSERT_TRUE(chooseDiscAndSettle(l, image));
        ASSERT_NE(l.discCheck, nullptr) << "an Xbox disc is checked";
        ASSERT_TRUE(checkAnswered(app));
        EXPECT_EQ(discStatusText(l), c.sentence);
        EXPECT_EQ(words(l.statusMessage), c.sentence) << "the status line follows the answer";

        FakeClock clock(SDL_GetTicks()); // the presses' times are the test's
        primaryButton(l);                // Build Game
        if (c.warning != nullptr) {
            EXPECT_EQ(words(l.statusMessage), c.warning);
            EXPECT_TRUE(confirmationArmed(l.buildConfirm, ticksNow()));
            app.frames(3);
            EXPECT_EQ(l.build.process, nullptr) << "the first press starts nothing";
            clock.advance(kConfirmMinGapMs);
            primaryButton(l);
        }
        EXPECT_TRUE(buildStarts(app));
        stopBuild(l.build);
    }
    // A finished check's answer is kept for the next start.
}

// The stored disc is checked at start, its answer kept; the next start
// shows it from the kept file, reading nothing of the image.
TEST(DiscCheckApp, AKeptAnswerShowsAtStartWithoutReadingTheImage)
{
    CheckedRoot root;
    const std::string image = root.image("disc.iso");
    root.storeDisc(image);
    Gate gate;
    {
        OffscreenLauncher app;
        ASSERT_TRUE(app.start(root.root.path));
        ASSERT_TRUE(checkAnswered(app));
        EXPECT_FALSE(app.launcher.discCheck->outcome->fromKept);
        EXPECT_GT(gBytesRead.load(), uint64_t(kBig.bytes)) << "the first start reads every file";
        app.finish();
    }
    const std::string kept = readFile(root.root.path + "/" + kKeptDiscChecksFile);
    EXPECT_NE(kept.find("verified"), std::string::npos) << kept;

    gBytesRead = 0;
    gReads = 0;
    OffscreenLauncher app;
    ASSERT_TRUE(app.start(root.root.path));
    ASSERT_TRUE(checkAnswered(app));
    EXPECT_TRUE(app.launcher.discCheck->outcome->fromKept);
    EXPECT_EQ(gReads.load(), 0) << "a kept answer reads nothing of the image";
    EXPECT_EQ(discStatusText(app.launcher), "disc.iso is Disc 2 of 2 (title 5A440002), verified");

    // A changed image is checked again.
    app.finish();
    flipByte(image, uint64_t(kBigSector) * 2048 + 10);
    OffscreenLauncher again;
    ASSERT_TRUE(again.start(root.root.path));
    ASSERT_TRUE(checkAnswered(again));
    EXPECT_FALSE(again.launcher.discCheck->outcome->fromKept);
    EXPECT_EQ(int(again.launcher.discCheck->outcome->answer.kind), int(DiscCheckKind::damaged));
}

// A kept answer that cannot be written (the kept file's place is taken by
// a directory, which no rename replaces, root or not) is said in one line;
// the answer still shows and Build Game follows it.
TEST(DiscCheckApp, AnAnswerThatCannotBeKeptIsSaidOnceAndStillShows)
{
    CheckedRoot root;
    const std::string image = root.image("disc.iso", otherRelease());
    const std::string kept = root.root.path + "/" + kKeptDiscChecksFile;
    makeDirs(kept);
    OffscreenLauncher app;
    ASSERT_TRUE(app.start(root.root.path));
    Launcher& l = app.launcher;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(chooseDiscAndSettle(l, image));
    const bool answered = checkAnswered(app);
    app.frames(3);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(answered);
    EXPECT_EQ(said, "launcher: cannot write " + kept + ": Is a directory\n");
    EXPECT_EQ(discStatusText(l), "disc.iso is Disc 2 of 2 (title 5A440003), an unknown release");
    primaryButton(l);
    EXPECT_EQ(words(l.statusMessage),
              "An unknown release of the disc: press again to build anyway");
    struct stat st {};
    EXPECT_TRUE(stat(kept.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) << "nothing else changes";
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(root.root.path + "/private")) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"disc-check.txt"}) << "no half-written file left";
}

// --- A running check -------------------------------------------------------------

struct RunningCheck : testing::Test {
    FakeClock clock;
    CheckedRoot root{true, slowPlan()};
    Gate gate;
    std::string image = root.image("disc.iso");
    OffscreenLauncher app;
    Launcher& l = app.launcher;
    std::shared_ptr<DiscCheckJob> job; // the running check's job, held past its stop

    void SetUp() override
    {
        root.storeDisc(image);
        setPermits(1); // the first piece of the movie
        ASSERT_TRUE(app.start(root.root.path));
        ASSERT_TRUE(checkUnderWay(app, clock));
        job = l.discCheck->job;
        std::lock_guard<std::mutex> lock(gGateMutex); // the reading thread reads it
        gStopFlag = &job->core.stop;
        struct stat st {};
        ASSERT_EQ(stat(image.c_str(), &st), 0);
        gStoppedImage = st.st_ino;
    }
    void TearDown() override
    {
        // The flag goes with the job; a check of another disc may still read.
        std::lock_guard<std::mutex> lock(gGateMutex);
        gStopFlag = nullptr;
    }
    // Whether the stopped check read nothing more than the read it was in,
    // and ended, once its drive answers again.
    bool stoppedReading()
    {
        EXPECT_TRUE(job->core.stop.load()) << "stopped at once";
        setPermits(-1);
        const bool ended = waitUntil([&] { return job->core.ended.load(); });
        EXPECT_TRUE(ended);
        EXPECT_LE(gReadsAfterStop.load(), 1) << "reads after the stop";
        return ended && gReadsAfterStop.load() <= 1;
    }
};

TEST_F(RunningCheck, SaysHowFarItIsAtMostTwiceASecond)
{
    EXPECT_TRUE(words(discStatusMessage(l)).starts_with("Checking disc.iso: "))
        << discStatusText(l);
    // One piece read every 100 ms of the launcher's clock: the progress
    // moves at every frame, the sentence at most every kDiscCheckShowMs.
    // The frames right after the window appears present anyway.
    for (int i = 0; i < kSettlingFrames + 10 && app.session.loop.presented; ++i) {
        app.frames(1);
    }
    ASSERT_FALSE(app.session.loop.presented) << "the screen became still";
    int changes = 0;
    std::string shown = discStatusText(l);
    const uint64_t from = clock.now;
    const uint64_t presentsBefore = app.session.loop.presents;
    while (!l.discCheck->outcome && clock.now - from < 10000) {
        const int reads = gReads.load();
        setPermits(1);
        waitUntil([&] { return gReads.load() > reads || l.discCheck->job->core.ended.load(); });
        clock.advance(100);
        app.frames(1);
        if (discStatusText(l) != shown) {
            shown = discStatusText(l);
            ++changes;
        }
    }
    const uint64_t spent = clock.now - from;
    EXPECT_GE(changes, 2) << "it says how far it is as it goes";
    EXPECT_LE(uint64_t(changes), spent / kDiscCheckShowMs + 1) << spent << " ms";
    EXPECT_LE(app.session.loop.presents - presentsBefore, spent / kDiscCheckShowMs + 2);
    EXPECT_TRUE(waitUntil([&] {
        app.frames(1);
        return l.discCheck->outcome.has_value();
    }));
    EXPECT_TRUE(shown.ends_with("verified")) << shown;
}

TEST_F(RunningCheck, AnotherDiscStopsIt)
{
    const std::string other = root.image("other.iso");
    ASSERT_TRUE(chooseDiscAndSettle(l, other));
    EXPECT_TRUE(stoppedReading());
    ASSERT_NE(l.discCheck, nullptr);
    EXPECT_EQ(l.discCheck->path, other) << "the new disc has its own check";
}

// The same disc chosen again while its check reads: the new look finds the
// image as it was, and the check goes on; once answered, the answer stands
// and nothing is read again.
TEST_F(RunningCheck, TheSameDiscChosenAgainCarriesOnItsCheck)
{
    const DiscCheckRun* running = l.discCheck.get();
    ASSERT_TRUE(chooseDiscAndSettle(l, image));
    ASSERT_TRUE(waitUntil([&] {
        app.frames(1);
        return l.discCheck.get() == running;
    })) << "handed back to the running check";
    EXPECT_FALSE(job->core.stop.load()) << "the check goes on";
    EXPECT_TRUE(discStatusText(l).starts_with("Checking disc.iso: ")) << discStatusText(l);

    setPermits(-1);
    ASSERT_TRUE(checkAnswered(app));
    EXPECT_FALSE(l.discCheck->outcome->fromKept);
    EXPECT_EQ(l.discCheck->outcome->answer.kind, DiscCheckKind::verified);
    const int reads = gReads.load();
    ASSERT_TRUE(chooseDiscAndSettle(l, image));
    ASSERT_TRUE(waitUntil([&] {
        app.frames(1);
        return l.discCheck.get() == running;
    })) << "the answer stands";
    EXPECT_EQ(gReads.load(), reads) << "nothing read again";
    EXPECT_TRUE(discStatusText(l).ends_with(", verified")) << discStatusText(l);
}

// Chosen again after it changed (a new dump at the same path): its check
// stops and the image is checked afresh.
TEST_F(RunningCheck, TheSameDiscChangedSinceIsCheckedAgain)
{
    const DiscCheckRun* running = l.discCheck.get();
    const timespec times[2] = {{0, UTIME_OMIT}, {1000000, 5}};
    ASSERT_EQ(utimensat(AT_FDCWD, image.c_str(), times, 0), 0);
    ASSERT_TRUE(chooseDiscAndSettle(l, image));
    ASSERT_TRUE(waitUntil([&] {
        app.frames(1);
        return job->core.stop.load();
    })) << "the check of the image before stops";
    setPermits(-1);
    EXPECT_TRUE(waitUntil([&] { return job->core.ended.load(); }));
    ASSERT_TRUE(checkAnswered(app));
    EXPECT_NE(l.discCheck.get(), running);
    EXPECT_FALSE(l.discCheck->outcome->fromKept);
    EXPECT_EQ(l.discCheck->outcome->answer.kind, DiscCheckKind::verified);
    EXPECT_TRUE(discStatusText(l).ends_with(", verified")) << discStatusText(l);
}

TEST_F(RunningCheck, BuildGameAsksFirstThenStopsItAndBuilds)
{
    primaryButton(l);
    EXPECT_TRUE(words(l.statusMessage).starts_with("Still checking disc.iso: ")) << l.statusMessage;
    EXPECT_TRUE(
        words(l.statusMessage).ends_with("%. Press Build Game again to build without waiting"));
    EXPECT_FALSE(job->core.stop.load()) << "the first press lets it run";
    clock.advance(kConfirmMinGapMs - 1);
    primaryButton(l);
    EXPECT_FALSE(job->core.stop.load()) << "a press this soon is one with the first";
    clock.advance(1);
    primaryButton(l);
    EXPECT_TRUE(stoppedReading());
    EXPECT_TRUE(buildStarts(app));
    stopBuild(l.build);
}

TEST_F(RunningCheck, TheShutdownStopsIt)
{
    app.finish();
    EXPECT_TRUE(stoppedReading());
}

// A drive that stops answering: one line, frames go on, and the build
// starts at the first press, as for an image that cannot be read.
TEST_F(RunningCheck, ADriveThatStopsAnsweringIsSaidAndBuildsAtTheFirstPress)
{
    // The gate stays shut: once the first piece is hashed, the reading
    // thread waits in its read of the second.
    ASSERT_TRUE(
        waitUntil([&] { return l.discCheck->shared->progress.done >= kDiscCheckBufferBytes; }));
    clock.advance(kDiscCheckShowMs);
    app.frames(1);
    EXPECT_TRUE(discStatusText(l).starts_with("Checking disc.iso: ")) << discStatusText(l);
    clock.advance(kDiscCheckSilentMs);
    app.frames(1);
    EXPECT_EQ(discStatusText(l), "The drive holding disc.iso is not answering");
    primaryButton(l);
    EXPECT_FALSE(confirmationArmed(l.buildConfirm, ticksNow()));
    EXPECT_TRUE(buildStarts(app));
    stopBuild(l.build);
    EXPECT_TRUE(stoppedReading());
}

} // namespace
