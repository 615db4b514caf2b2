// The frame loop presents a frame only when its picture changed: presents
// are counted turn by turn (never timed), with the launcher's clock moved
// by hand. What each present shows is compared, pixel for pixel, with the
// frame's calls drawn one by one as the paint makes them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "app/actions.h"
#include "app/loop.h"
#include "app/turn_wait.h"
#include "core/launcher.h"
#include "offscreen_launcher.h"
#include "screens/log_viewer.h"
#include "screens/screens.h"
#include "screens/tabs.h"
#include "settings/catalogue.h"
#include "tasks/build.h"
#include "tasks/build_log.h"
#include "ui/canvas.h"
#include "ui/draw_list.h"
#include "ui/layout.h"
#include "ui_test_helpers.h"

namespace {

// A report handed to the frame by the next build poll, once.
TaskReport gNextReport;

// SetUp installs this as the loop's pollBuild step. The real pollBuild still runs on each call, so
// a running build moves on as usual; a report queued in gNextReport then takes the place of the
// one it gave. With news of none queued, the real report passes through untouched.
TaskReport pollBuildWithReport(Launcher& launcher)
{
    TaskReport report = pollBuild(launcher.build, taskScene(launcher));
    if (gNextReport.news != TaskNews::none) {
        report = std::move(gNextReport);
        // A moved-from report has no dependable contents, so it is set back to its default
        // explicitly. Without this the news field could still differ from none and the same report
        // would be handed out on the next poll too.
        gNextReport = {};
    }
    return report;
}

// Queues a window event as SDL itself would; nothing happens until a later turn reads the queue.
// The event is zeroed first so that the fields not set here hold no stray values, and it carries
// the launcher's own window id.
void pushWindowEvent(OffscreenLauncher& app, SDL_EventType type)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = type;
    event.window.windowID = app.windowId();
    SDL_PushEvent(&event);
}

// Member order matters here: the clock and the folder are built before the app and outlive it,
// while the pad and the build, declared last, are destroyed first. RunningBuild is made from the
// launcher inside app, so it must be gone before app is.
struct Presents : testing::Test {
    FakeClock clock;
    TempDir root;
    OffscreenLauncher app;
    Launcher& l = app.launcher;
    std::unique_ptr<VirtualPad> pad;
    std::unique_ptr<RunningBuild> build;

    void SetUp() override
    {
        // The hint is read when the renderer is created, so it has to be set before start. It is
        // process-wide, and is reset before the assertion so that a failed start does not leave it
        // behind for later tests.
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        const bool started = app.start(root.path);
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
        ASSERT_TRUE(started);
        app.session.loop.steps.pollBuild = pollBuildWithReport;
        // A new window presents its settling frames whether or not anything changed. They are used
        // up here, so that a test body starts from a still screen and its counts begin clean.
        settle();
    }
    void TearDown() override
    {
        // gNextReport is a global and outlives the fixture. A report queued by a test that stopped
        // before the next poll would otherwise turn up in the following test.
        gNextReport = {};
    }
    uint64_t presents() const
    {
        return app.session.loop.presents;
    }
    // Runs turns until one presents nothing.
    void settle()
    {
        // Stops at the first turn that presented nothing. The bound leaves ten turns beyond the
        // settling frames, so a screen that keeps presenting ends in a failure and not in an
        // endless loop. FAIL returns from this helper alone; the calling test goes on with the
        // failure recorded.
        for (int i = 0; i < kSettlingFrames + 10; ++i) {
            app.frames(1);
            if (!app.session.loop.presented) {
                return;
            }
        }
        FAIL() << "the screen never became still";
    }
    // Presents of `turns` turns, and of the turns after them until the
    // game folder has answered the looks they started (read off the frame,
    // as the build's progress line is).
    uint64_t presentsOver(int turns)
    {
        // The result is a difference of the loop's running counter, so presents made before the
        // call do not matter. The extra turns run while waiting for the folder do count: a change
        // that arrives with a late answer is still part of the result.
        const uint64_t before = presents();
        app.frames(turns);
        EXPECT_TRUE(waitUntil([&] {
            // The jobs are looked at before a turn is run, so with none pending no extra turn
            // happens. Each false answer runs one more turn, which is what gives the launcher the
            // chance to collect a finished job.
            if (l.build.look == nullptr && l.build.prep == nullptr && l.build.end == nullptr) {
                return true;
            }
            app.frames(1);
            return false;
        }));
        return presents() - before;
    }
};

TEST_F(Presents, AStillScreenPresentsNothing)
{
    EXPECT_EQ(presentsOver(200), 0u);
    clock.advance(100);
    EXPECT_EQ(presentsOver(50), 0u) << "time passing changes nothing on a still screen";
    app.pushMotion(620, 318); // over nothing that lights up, below the rows
    EXPECT_EQ(presentsOver(5), 0u) << "motion over nothing changes nothing";
}

// Something that happens to a still screen, which must then show exactly
// once: `prepare` sets the scene (its own presents are not counted),
// `happen` is the change.
struct ChangeCase {
    // The members are plain function pointers, so the lambdas in the table can capture nothing and
    // reach the launcher, clock, pad and build through the fixture they are passed.
    const char* what;
    void (*prepare)(Presents&);
    void (*happen)(Presents&);
};

void nothing(Presents&) {}

const ChangeCase kChanges[] = {
    {"a key", nothing, [](Presents& t) { t.app.pushKey(SDLK_DOWN); }},
    {"a hover change", nothing, [](Presents& t) { t.app.pushMotion(60, 81); }},
    {"a pad button",
     [](Presents& t) {
         // The pad is connected in the preparation, so whatever its arrival puts on the screen is
         // presented during settle and the counted change is the button alone.
         t.pad = std::make_unique<VirtualPad>();
         ASSERT_NE(t.pad->id, 0u) << SDL_GetError();
     },
     [](Presents& t) { t.pad->button(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, true); }},
    {"a task report", nothing,
     [](Presents&) { gNextReport = taskSays(plainMessage("Something happened")); }},
    {"a new progress line", [](Presents& t) { t.build = std::make_unique<RunningBuild>(t.l); },
     [](Presents& t) {
         // Writing the line is not enough: the progress file is read when build.nextPoll comes
         // due, and the launcher's clock moves only when the test moves it.
         writeFile(t.root.path + "/private/build.log", "Compiling the first part\n");
         t.clock.advance(500);
     }},
    {"the progress clock's next second",
     [](Presents& t) { t.build = std::make_unique<RunningBuild>(t.l); },
     [](Presents& t) { t.clock.advance(1000); }},
    {"Reset Defaults' 4000 ms lapse",
     [](Presents& t) {
         // The confirmation is armed during the preparation, so the present that shows it is
         // settled away. What is counted is its disappearance once the clock has moved 4000 ms.
         t.l.tab = 1;
         pressResetDefaults(t.l);
     },
     [](Presents& t) { t.clock.advance(4000); }},
    {"an expose", nothing, [](Presents& t) { pushWindowEvent(t.app, SDL_EVENT_WINDOW_EXPOSED); }},
    {"a resize", nothing, [](Presents& t) { ASSERT_TRUE(t.app.useWindowSize(1184, 740)); }},
};

TEST_F(Presents, EachChangePresentsExactlyOnce)
{
    for (const ChangeCase& c : kChanges) {
        SCOPED_TRACE(c.what);
        c.prepare(*this);
        settle();
        // Without this check a scene that was still presenting could supply the one present
        // expected below, and the case would pass even if the change itself were missed.
        ASSERT_EQ(presentsOver(20), 0u) << "the scene is still before the change";
        c.happen(*this);
        // Twenty turns are run although one present is expected: a count of 0 means the change was
        // missed, and 2 or more means the loop went on presenting a picture that no longer
        // changed.
        EXPECT_EQ(presentsOver(20), 1u);
        // Back to a plain screen for the next case.
        build.reset();
        pad.reset();
        l.tab = 0;
        l.statusMessage = {};
        // Undoes the resize case, and changes nothing of note after the others. The settle that
        // follows absorbs the presents caused by this clean-up, so they are not charged to the
        // next case.
        ASSERT_TRUE(app.useWindowSize(kWindowWidth, kWindowHeight));
        settle();
    }
}

TEST_F(Presents, TheExitGuardsLapsePresentsOnce)
{
    build = std::make_unique<RunningBuild>(l);
    app.pushQuit();
    app.frames(1);
    // With a build running, the quit request arms the exit confirmation and the launcher stays up.
    // A nonzero until is the sign that it is armed; the lapse sets it back to 0, which the last
    // line of the test checks.
    ASSERT_TRUE((l.exitConfirm.until != 0));
    settle();
    clock.advance(4000);
    EXPECT_EQ(presentsOver(20), 1u);
    EXPECT_FALSE((l.exitConfirm.until != 0));
}

// While the window is minimized five turns present nothing. The one present afterwards is due to
// the window being shown again, as the key pressed changes nothing in the picture.
TEST_F(Presents, AHiddenWindowPresentsWhenItShowsAgain)
{
    pushWindowEvent(app, SDL_EVENT_WINDOW_MINIMIZED);
    EXPECT_EQ(presentsOver(5), 0u);
    // Shown again by a key that changes nothing on the screen.
    app.pushKey(SDLK_F1);
    EXPECT_EQ(presentsOver(5), 1u);
}

// The picture a frame paints through its lists and the backdrop, against
// the same frame's calls drawn one by one, read from the same target.
void expectSamePicture(Launcher& l, const char* what)
{
    SCOPED_TRACE(what);
    // The answer decides whether endCanvasFrame is called, here and for the second drawing, so
    // both pictures take the same way to the window.
    const bool viaCanvas = beginCanvasFrame(l);
    paintFrame(l);
    if (viaCanvas) {
        endCanvasFrame(l);
    }
    // Pixels are read before SDL_RenderPresent, because SDL does not promise what the back buffer
    // holds after a present. For the same reason nothing is presented between the two drawings.
    Frame listed(SDL_RenderReadPixels(l.renderer, nullptr));
    // If the backdrop had not been used, the two pictures could match without the backdrop having
    // been tested at all, so that counts as a failure.
    ASSERT_TRUE(l.screen.backdropReady) << "the backdrop was not used";
    beginCanvasFrame(l);
    paintFrameCallByCall(l);
    if (viaCanvas) {
        endCanvasFrame(l);
    }
    Frame direct(SDL_RenderReadPixels(l.renderer, nullptr));
    SDL_RenderPresent(l.renderer);
    ASSERT_TRUE(listed && direct);
    ASSERT_EQ(listed->w, direct->w);
    ASSERT_EQ(listed->h, direct->h);
    int differing = 0;
    for (int y = 0; y < listed->h; ++y) {
        // Rows are found through each surface's own pitch, which may be larger than the visible
        // width and may differ between the two. Only w * 4 bytes are compared, leaving out any
        // padding; this relies on four bytes a pixel.
        const auto* a = static_cast<const Uint8*>(listed->pixels) + y * listed->pitch;
        const auto* b = static_cast<const Uint8*>(direct->pixels) + y * direct->pitch;
        differing += std::memcmp(a, b, static_cast<size_t>(listed->w) * 4) != 0 ? 1 : 0;
    }
    EXPECT_EQ(differing, 0) << "rows of the picture differ";
}

// A scene of the screen as the player can meet it.
struct Scene {
    // A scene changes state or queues input but runs no final turn itself; the test runs two turns
    // after set. The table is walked in order, and a scene that does not choose a tab is shown on
    // the one left by the scene before it.
    const char* what;
    void (*set)(Presents&);
};

const Scene kScenes[] = {
    {"the Game tab with its banner", [](Presents& t) { t.l.tab = 0; }},
    {"the Video tab, hovering a tab and a row",
     [](Presents& t) {
         t.l.tab = 1;
         t.app.pushMotion(60, 81);
         // This turn lets the launcher handle the hover on the tab by itself. Queued together,
         // both motions would reach the same turn and the tab hover would never be painted.
         t.app.frames(1);
         t.app.pushMotion(300, 90);
     }},
    {"a running build with its progress panel",
     [](Presents& t) {
         t.build = std::make_unique<RunningBuild>(t.l);
         t.l.statusMessage = plainMessage("Working on it");
     }},
    {"the tab list focused on the Updates tab",
     [](Presents& t) {
         t.l.tab = 4;
         t.l.contentFocus = false;
     }},
    {"the build log viewer", [](Presents& t) { t.app.pushKey(SDLK_L); }},
};

// Window sizes that take each way to the window: 2x and 3x directly, and
// a fraction through the 2x canvas texture.
const SDL_Point kSizes[] = {{1280, 800}, {1920, 1200}, {1184, 740}};

TEST_F(Presents, EveryPresentShowsThePictureOfTheCallsInTheirOrder)
{
    // Written before any scene, so that both the running build and the log viewer find lines to
    // show.
    writeFile(root.path + "/private/build.log", "one line\nthe last line\n");
    for (const SDL_Point size : kSizes) {
        ASSERT_TRUE(app.useWindowSize(size.x, size.y));
        app.frames(2);
        for (const Scene& scene : kScenes) {
            SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
            scene.set(*this);
            app.frames(2);
            expectSamePicture(l, scene.what);
            // What a scene set is undone here, except for the tab. The pointer's leaving is an
            // event, so it needs the turn below to take effect before the next scene begins.
            build.reset();
            closeLogViewer(l);
            app.pushMouseLeave();
            app.frames(1);
            l.statusMessage = {};
            l.contentFocus = true;
        }
    }
}

// A backdrop texture that cannot be made: one line on standard error,
// never repeated, and frames drawn directly, the same picture.
TEST_F(Presents, ABackdropThatCannotBeMadeIsSaidOnceAndFramesAreDrawnDirectly)
{
    testing::internal::CaptureStderr();
    releaseBackdrop(l.screen);
    // The failed attempt sets backdropUnavailable. The two keys after it each cause a present
    // while standard error is still captured, so a second attempt that complained again would add
    // a line and fail the check below.
    EXPECT_FALSE(makeBackdrop(l.renderer, l.screen, {0, 0})); // SDL refuses an empty texture
    app.pushKey(SDLK_DOWN);
    EXPECT_EQ(presentsOver(3), 1u);
    app.pushKey(SDLK_TAB);
    EXPECT_EQ(presentsOver(3), 1u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("launcher: ", 0), 0u) << err;
    // The first newline must be the last character, which means exactly one line. Empty output
    // would pass this comparison by wrap-around, since npos equals size() - 1 for size 0, but the
    // prefix check above already fails on it.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_TRUE(l.screen.backdropUnavailable);
    EXPECT_EQ(l.screen.backdrop, nullptr);

    const Frame listed(app.readFrame());
    Frame direct(nullptr);
    paintFrameCallByCall(l);
    direct.reset(SDL_RenderReadPixels(l.renderer, nullptr));
    SDL_RenderPresent(l.renderer);
    ASSERT_TRUE(listed && direct);
    ASSERT_EQ(listed->h, direct->h);
    for (int y = 0; y < listed->h; ++y) {
        // The assertion ends the test at the first row that differs, so the row number printed is
        // the topmost one.
        ASSERT_EQ(std::memcmp(static_cast<const Uint8*>(listed->pixels) + y * listed->pitch,
                              static_cast<const Uint8*>(direct->pixels) + y * direct->pitch,
                              static_cast<size_t>(listed->w) * 4),
                  0)
            << "row " << y;
    }
}

TEST_F(Presents, TheBackdropHoldsOnlyWhatNothingEarlierCovers)
{
    // A still call painted over something drawn before it must stay in its
    // place, or the backdrop would show it under what covered it.
    FrameList frame;
    // The accent square spans 10 to 30 both ways. The fill at 25,25 overlaps it from 25 to 30, so
    // although marked still it must go to rest, after the square. The fill at 30,0 spans 30 to 40
    // across and 0 to 10 down; it shares no pixel with the square and may join the clear in still.
    startRecording(frame);
    beginStill();
    clearCanvas(l.renderer, kWindowClear);
    endStill();
    fillRect(l.renderer, {10, 10, 20, 20}, kAccent, 255);
    beginStill();
    fillRect(l.renderer, {25, 25, 20, 20}, kTextBright, 40); // over the accent square
    fillRect(l.renderer, {30, 0, 10, 10}, kTextBright, 40);  // beside it, touching its edge
    endStill();
    stopRecording();
    ASSERT_EQ(frame.still.ops.size(), 2u);
    EXPECT_EQ(frame.still.ops[0].kind, DrawKind::clear);
    EXPECT_EQ(frame.still.ops[1].rect.x, 30);
    ASSERT_EQ(frame.rest.ops.size(), 2u);
    EXPECT_EQ(frame.rest.ops[1].rect.x, 25);
}

// The wait between turns: what each deadline makes of it.
struct DelayCase {
    // The set function gets a fresh launcher whose settling frames are already cleared and a turn
    // that began at now - 1. It adds just the deadlines of its case; delay is the wait expected
    // from them, in milliseconds.
    const char* what;
    void (*set)(Launcher&, TurnTimes&, uint64_t now);
    uint64_t delay;
};

// Large enough that the cases can subtract up to 1990 from it without the unsigned value wrapping
// round.
constexpr uint64_t kNow = 50000;

// A check that only stands for one still waiting: nothing looks into it.
std::shared_ptr<PathCheck> waitingCheck()
{
    // The pointer is the address of an unrelated object, used because it is not null, and must
    // never be read as a PathCheck. The empty deleter keeps the shared pointer from freeing that
    // global.
    return {reinterpret_cast<PathCheck*>(&gNextReport), [](PathCheck*) {}};
}

// Looks at the game folder still without an answer (no thread gives one).
std::shared_ptr<FolderJob<BuildPrep>> silentPrep(uint64_t startedAt)
{
    // The job is created but never started, so it stays unanswered. Its start time is what the
    // wait is worked out from: started at now - 1960, it reaches the two-second mark in 40 ms.
    auto job = std::make_shared<FolderJob<BuildPrep>>();
    job->startedAt = startedAt;
    return job;
}
std::shared_ptr<FolderJob<LogFollowRead>> silentFollow(uint64_t startedAt)
{
    auto job = std::make_shared<FolderJob<LogFollowRead>>();
    job->startedAt = startedAt;
    return job;
}
std::shared_ptr<FolderJob<bool>> silentLockLook(uint64_t startedAt)
{
    auto job = std::make_shared<FolderJob<bool>>();
    job->startedAt = startedAt;
    return job;
}

const DelayCase kDelays[] = {
    {"nothing pending: the longest wait", [](Launcher&, TurnTimes&, uint64_t) {},
     kLongestTurnWaitMs},
    {"a held pad direction's repeat",
     [](Launcher&, TurnTimes& t, uint64_t now) { t.padRepeatAt = now + 120; }, 120},
    {"the build's next progress read",
     [](Launcher& l, TurnTimes&, uint64_t now) {
         // A made-up, non-null handle marks the build as running. It must not reach any SDL call,
         // and the test sets it back to null before the launcher is destroyed.
         l.build.process = reinterpret_cast<SDL_Process*>(1);
         l.build.nextPoll = now + 30;
     },
     30},
    {"a running build is looked at between its reads",
     [](Launcher& l, TurnTimes&, uint64_t now) {
         l.build.process = reinterpret_cast<SDL_Process*>(1);
         // The next read is 500 ms away, yet the expected wait is kTaskLookMs: a running process
         // caps the wait even when its own deadline is further off.
         l.build.nextPoll = now + 500;
     },
     kTaskLookMs},
    {"an update child is drained",
     [](Launcher& l, TurnTimes&, uint64_t) {
         l.update.process = reinterpret_cast<SDL_Process*>(1);
     },
     kTaskLookMs},
    {"the exit guard's lapse",
     [](Launcher& l, TurnTimes&, uint64_t now) {
         l.exitConfirm.kind = ConfirmKind::exitDuringBuild;
         l.exitConfirm.until = now + 70;
     },
     70},
    {"Reset Defaults' lapse",
     [](Launcher& l, TurnTimes&, uint64_t now) {
         l.resetConfirm.tab = 1;
         l.resetConfirm.until = now + 60;
     },
     60},
    {"the Build confirmation's lapse",
     [](Launcher& l, TurnTimes&, uint64_t now) {
         l.buildConfirm = {ConfirmKind::lowSpace, now + 45, -1, plainMessage("Only 1.0 GB free")};
     },
     45},
    {"a chosen disc says it is being checked after 40 ms",
     [](Launcher& l, TurnTimes&, uint64_t now) {
         l.chosenDisc.check = waitingCheck();
         // Chosen 10 ms ago with a notice due at 40 ms leaves 30. In the next case 1900 ms have
         // passed, so the 40 ms notice is behind it and the two-second one is next: 2000 - 1900 =
         // 100.
         l.chosenDisc.chosenAt = now - 10;
     },
     30},
    {"and that its drive is not answering after 2 s",
     [](Launcher& l, TurnTimes&, uint64_t now) {
         l.chosenDisc.check = waitingCheck();
         l.chosenDisc.chosenAt = now - 1900;
     },
     100},
    {"the log viewer's next read",
     [](Launcher& l, TurnTimes&, uint64_t now) {
         l.logViewer.open = true;
         l.logViewer.nextFollow = now + 20;
     },
     20},
    {"a build start's look at the game folder is said silent after 2 s",
     [](Launcher& l, TurnTimes&, uint64_t now) { l.build.prep = silentPrep(now - 1960); }, 40},
    {"as is the build lock's look",
     [](Launcher& l, TurnTimes&, uint64_t now) { l.build.lockLook = silentLockLook(now - 1975); },
     25},
    {"as is an open log viewer's read",
     [](Launcher& l, TurnTimes&, uint64_t now) {
         l.logViewer.open = true;
         // The read time is long past, but a read is already under way, so it does not make the
         // wait zero. The deadline that counts is the two-second one of that read: 2000 - 1990 =
         // 10.
         l.logViewer.nextFollow = now - 1000;
         l.logViewer.following = silentFollow(now - 1990);
     },
     10},
    {"the nearest of several",
     [](Launcher& l, TurnTimes& t, uint64_t now) {
         t.padRepeatAt = now + 90;
         l.resetConfirm.tab = 1;
         l.resetConfirm.until = now + 15;
         l.logViewer.open = true;
         l.logViewer.nextFollow = now + 200;
     },
     15},
    {"a deadline the last turn reached is not waited for again",
     [](Launcher& l, TurnTimes& t, uint64_t now) {
         // This pair fixes the boundary. A deadline equal to the turn's start was handled by that
         // turn and is ignored. In the next case the turn began at now - 5 and the deadline fell
         // at now - 2, after the turn had looked, so the wait is 0.
         t.startedAt = now;
         l.resetConfirm.tab = 1;
         l.resetConfirm.until = now;
     },
     kLongestTurnWaitMs},
    {"one that passed after the turn began is due at once",
     [](Launcher& l, TurnTimes& t, uint64_t now) {
         t.startedAt = now - 5;
         l.resetConfirm.tab = 1;
         l.resetConfirm.until = now - 2;
     },
     0},
    {"a new window's first frames follow each other",
     [](Launcher& l, TurnTimes&, uint64_t) { l.screen.settlingFrames = 1; }, 0},
    {"a far deadline still waits no longer than the bound",
     [](Launcher& l, TurnTimes&, uint64_t now) {
         l.resetConfirm.tab = 1;
         l.resetConfirm.until = now + 4000;
     },
     kLongestTurnWaitMs},
};

TEST(TurnWait, EachDeadlineEndsTheWait)
{
    for (const DelayCase& c : kDelays) {
        Launcher l;
        // Cleared before the case is set up, because any settling frames left make the delay 0 and
        // would hide the deadline being tested. The one case about settling sets the count again
        // itself.
        l.screen.settlingFrames = 0;
        TurnTimes turn;
        turn.startedAt = kNow - 1;
        c.set(l, turn, kNow);
        EXPECT_EQ(nextTurnDelayMs(l, turn, kNow), c.delay) << c.what;
        // The stand-in handles are no processes; nothing may free them.
        l.build.process = nullptr;
        // Done after an EXPECT, which does not leave the loop, so the made-up handles are cleared
        // even when the comparison fails and before the launcher goes out of scope.
        l.update.process = nullptr;
    }
}

TEST_F(Presents, AClockJumpRepeatsAHeldDirectionOnce)
{
    pad = std::make_unique<VirtualPad>();
    ASSERT_NE(pad->id, 0u) << SDL_GetError();
    l.tab = 1;
    l.list.focus = 0;
    app.frames(1);
    pad->button(SDL_GAMEPAD_BUTTON_DPAD_DOWN, true);
    app.frames(1);
    ASSERT_EQ(l.list.focus, 1);
    // The press moved the focus from 0 to 1. Three turns then run at the same clock reading: if
    // the next repeat were counted from the old deadline it would still lie in the past, and each
    // turn would move the focus again. Ending at 2 shows that it is counted from the present time.
    clock.advance(60000); // the clock leaps a minute
    app.frames(3);
    EXPECT_EQ(l.list.focus, 2) << "one repeat, not one per missed interval";
    pad->button(SDL_GAMEPAD_BUTTON_DPAD_DOWN, false);
}

} // namespace

// On a fractional scale the canvas texture keeps the frame on screen, and
// a changed frame repaints and shrinks again only the parts its calls
// changed. Every present is compared, pixel for pixel, with the same frame
// drawn call by call through a canvas texture of its own, as the whole
// frame was before: a changed call whose part were missed would leave the
// old picture there.
struct PartsCheck {
    int presents = 0;
    int inParts = 0;           // presents that repainted only parts
    int differingPresents = 0; // presents whose picture differed
    std::string firstDifference;
};

// Global because the draw step receives nothing but the launcher. The counts add up over a whole
// test, and SetUp clears them before the app starts.
PartsCheck gParts;

// Both surfaces must have the same size and four bytes a pixel; the caller checks the sizes first
// and reports -1 when they cannot be compared.
int differingRows(const SDL_Surface& a, const SDL_Surface& b)
{
    int rows = 0;
    for (int y = 0; y < a.h; ++y) {
        rows += std::memcmp(static_cast<const Uint8*>(a.pixels) + y * a.pitch,
                            static_cast<const Uint8*>(b.pixels) + y * b.pitch,
                            static_cast<size_t>(a.w) * 4) != 0
                    ? 1
                    : 0;
    }
    return rows;
}

// Takes the place of the loop's draw step. It lets paintChangedFrame do the real work, reads the
// result back, draws the same frame whole through a second canvas texture and compares the two.
// When paintChangedFrame returns false, nothing is counted or presented.
bool drawAndCompare(Launcher& l)
{
    if (!paintChangedFrame(l)) {
        return false;
    }
    ++gParts.presents;
    const ChangedParts& repainted = l.screen.repainted;
    // A full repaint is reported as a single part the size of the canvas. Anything else counts as
    // a repaint in parts.
    const bool inParts = !(repainted.count == 1 && repainted.parts[0].w == kCanvasWidth &&
                           repainted.parts[0].h == kCanvasHeight);
    gParts.inParts += inParts ? 1 : 0;
    const Frame painted(SDL_RenderReadPixels(l.renderer, nullptr));
    // The reference goes through a canvas texture of its own, leaving the
    // kept one as the next frame finds it.
    SDL_Texture* kept = l.canvas;
    // The kept texture is set aside, not destroyed: later frames repaint parts on top of what it
    // holds. Drawing the reference into it would replace a stale area with the right picture, and
    // the next comparison could no longer find the mistake.
    l.canvas = nullptr;
    Frame reference(nullptr);
    if (makeCanvasTexture(l, kCanvasWidth * kCanvasTextureScale,
                          kCanvasHeight * kCanvasTextureScale) &&
        beginCanvasFrame(l)) {
        paintFrameCallByCall(l);
        endCanvasFrame(l);
        reference.reset(SDL_RenderReadPixels(l.renderer, nullptr));
    }
    // The canvas may be null here if the texture could not be made. The reference is then empty,
    // rows becomes -1, and the present is counted as differing instead of being passed over.
    if (l.canvas != nullptr) {
        SDL_DestroyTexture(l.canvas);
    }
    l.canvas = kept;
    const int rows =
        painted && reference && painted->w == reference->w && painted->h == reference->h
            ? differingRows(*painted, *reference)
            : -1;
    if (rows != 0) {
        ++gParts.differingPresents;
        // Just the first difference is described, as the place to start looking; differingPresents
        // still counts the later ones.
        if (gParts.firstDifference.empty()) {
            gParts.firstDifference = "present " + std::to_string(gParts.presents) + ": " +
                                     std::to_string(rows) + " rows differ" +
                                     (inParts ? " (repainted in parts)" : "");
        }
    }
    SDL_RenderPresent(l.renderer);
    return true;
}

// A change on the screen; the frames after it are each compared.
struct PartStep {
    const char* what;
    // The struct keyword in the parameter also declares PartsPresents, which is defined further
    // down.
    void (*happen)(struct PartsPresents&);
};

struct PartsPresents : testing::TestWithParam<const char*> {
    FakeClock clock;
    TempDir root;
    OffscreenLauncher app;
    Launcher& l = app.launcher;
    std::unique_ptr<RunningBuild> build;

    void SetUp() override
    {
        gParts = {};
        // The window opens at 1184x740 (GL surfaces keep their first size).
        app.desktop = SDL_Rect{0, 0, 1184, 740};
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, GetParam());
        const bool started = app.start(root.path);
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
        ASSERT_TRUE(started);
        // The hint asks for a renderer, but the one in use is checked by name. On a machine
        // without it the test is skipped, so one renderer is not tested under the name of another.
        if (SDL_strcmp(SDL_GetRendererName(l.renderer), GetParam()) != 0) {
            GTEST_SKIP() << GetParam() << " is not available here";
        }
        // Repainting in parts belongs to the canvas texture, so the scale must be a fraction: 1280
        // pixels across is 2x, hence 1184 is 1184 / 640 = 1.85.
        ASSERT_TRUE(l.drawViaCanvas) << "the window does not show the canvas by a fraction";
        // Installed after start, so that frames drawn while starting up are not compared.
        app.session.loop.steps.drawFrame = drawAndCompare;
        writeFile(root.path + "/private/build.log", "one line\n");
    }
};

// Row positions of the Video tab's list, in canvas pixels.
constexpr float kRowX = 300;
constexpr float kFirstRowY = 90;
// One row and the gap below it, so adding a step lands the pointer at the same height within the
// next row.
constexpr float kRowStep = kRowHeight + kRowGap;

// The Game tab's rows, below its banner.
constexpr float kGameRowY = kGameListTop + kGameRowHeight / 2;
constexpr float kGameRowStep = kGameRowHeight + kRowGap;

// The steps run in this order on one launcher, and each begins with what the earlier ones left:
// the progress line needs the build started before it, and the footer changes need the text
// already there. Moving a step can make it change nothing, which the test reports as a failure.
const PartStep kPartSteps[] = {
    {"the hover on the Game tab's second row",
     [](PartsPresents& t) { t.app.pushMotion(kRowX, kGameRowY + kGameRowStep); }},
    {"the hover a row down on the Game tab",
     [](PartsPresents& t) { t.app.pushMotion(kRowX, kGameRowY + 2 * kGameRowStep); }},
    {"the Video tab", [](PartsPresents& t) { t.l.tab = 1; }},
    {"the hover on the first row", [](PartsPresents& t) { t.app.pushMotion(kRowX, kFirstRowY); }},
    {"the hover a row down",
     [](PartsPresents& t) { t.app.pushMotion(kRowX, kFirstRowY + kRowStep); }},
    {"the hover two rows down",
     [](PartsPresents& t) { t.app.pushMotion(kRowX, kFirstRowY + 2 * kRowStep); }},
    {"the hover back up", [](PartsPresents& t) { t.app.pushMotion(kRowX, kFirstRowY + kRowStep); }},
    {"the hover on another tab", [](PartsPresents& t) { t.app.pushMotion(60, 141); }},
    {"the pointer gone", [](PartsPresents& t) { t.app.pushMouseLeave(); }},
    {"a key down the rows", [](PartsPresents& t) { t.app.pushKey(SDLK_DOWN); }},
    {"a tab change", [](PartsPresents& t) { t.l.tab = 2; }},
    {"a build's progress panel",
     [](PartsPresents& t) { t.build = std::make_unique<RunningBuild>(t.l); }},
    {"a new progress line",
     [](PartsPresents& t) {
         // The file is written again with its first line unchanged, so the last line is what is
         // new. The clock must move as well for the build's next read to come due.
         writeFile(t.root.path + "/private/build.log", "one line\nCompiling the next part\n");
         t.clock.advance(500);
     }},
    {"the progress clock's next second", [](PartsPresents& t) { t.clock.advance(1000); }},
    {"a footer text", [](PartsPresents& t) { t.l.statusMessage = plainMessage("Working on it"); }},
    {"the footer text changes",
     [](PartsPresents& t) { t.l.statusMessage = plainMessage("Still at it"); }},
    {"the footer text gone", [](PartsPresents& t) { t.l.statusMessage = {}; }},
    {"the build gone", [](PartsPresents& t) { t.build.reset(); }},
    {"an expose",
     [](PartsPresents& t) {
         SDL_Event event;
         SDL_zero(event);
         event.type = SDL_EVENT_WINDOW_EXPOSED;
         event.window.windowID = t.app.windowId();
         SDL_PushEvent(&event);
     }},
    {"the hover after the expose", [](PartsPresents& t) { t.app.pushMotion(kRowX, kFirstRowY); }},
};

TEST_P(PartsPresents, EveryPresentInPartsShowsThePictureOfTheWholeFrame)
{
    app.frames(kSettlingFrames + 5);
    for (const PartStep& step : kPartSteps) {
        SCOPED_TRACE(step.what);
        // The counters run on through the whole test, so each step is judged by how far they grew
        // since this point.
        const int before = gParts.presents;
        const int partsBefore = gParts.inParts;
        step.happen(*this);
        app.frames(3);
        // The game folder's answers to the looks the turns started come
        // off the frame, as the build's progress line does.
        EXPECT_TRUE(waitUntil([&] {
            if (l.build.look == nullptr && l.build.prep == nullptr && l.build.end == nullptr) {
                return true;
            }
            app.frames(1);
            return false;
        }));
        // An answer collected in the last turn above may change the picture; these two turns let
        // it be painted and compared within the step that caused it.
        app.frames(2);
        EXPECT_GT(gParts.presents, before) << "the change was not presented";
        // This total is never reset between steps, so after one differing present the later steps
        // fail too. The message names the first one.
        EXPECT_EQ(gParts.differingPresents, 0) << gParts.firstDifference;
        // The stricter check is chosen by the step's name: a step must have the word hover in it
        // to be held to a partial repaint, so renaming one can silently drop the check.
        if (std::string(step.what).find("hover") != std::string::npos) {
            EXPECT_GT(gParts.inParts, partsBefore) << "a hover repainted the whole canvas";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Renderers, PartsPresents, testing::Values("software", "opengl"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // The renderer's name becomes the end of the test's name, where
                             // GoogleTest accepts letters, digits and underscores.
                             return std::string(info.param);
                         });

// Where two recorded frames differ: a pixel that must be repainted and one
// that need not be (-1: none), or the whole canvas.
struct PartCase {
    // An inside point of -1 means that no part at all is expected, and an outside point of -1 is
    // not checked. With whole set, neither point is looked at.
    const char* what;
    void (*before)(SDL_Renderer*);
    void (*after)(SDL_Renderer*);
    bool whole;
    SDL_Point inside;
    SDL_Point outside;
};

// Puts the same still clear into both frames, so that their backdrops match and a difference can
// come only from the calls added after it.
void backdropOnly(SDL_Renderer* r)
{
    beginStill();
    clearCanvas(r, kWindowClear);
    endStill();
}

const PartCase kPartCases[] = {
    {"a fill moved: where it was and where it is",
     [](SDL_Renderer* r) {
         backdropOnly(r);
         fillRect(r, {10, 10, 20, 20}, kAccent, 255);
     },
     [](SDL_Renderer* r) {
         backdropOnly(r);
         fillRect(r, {300, 10, 20, 20}, kAccent, 255);
     },
     false,
     {15, 15},
     {150, 300}},
    {"the same fill moved, seen from where it is now",
     [](SDL_Renderer* r) {
         // The same move as above, probed at its other end: 305,25 lies in the new square, which
         // spans 300 to 320 across. Together the two cases show that both the old and the new
         // place are repainted.
         backdropOnly(r);
         fillRect(r, {10, 10, 20, 20}, kAccent, 255);
     },
     [](SDL_Renderer* r) {
         backdropOnly(r);
         fillRect(r, {300, 10, 20, 20}, kAccent, 255);
     },
     false,
     {305, 25},
     {200, 200}},
    {"a text's letters changed in place",
     [](SDL_Renderer* r) {
         backdropOnly(r);
         drawText(r, 50, 200, "ab", kTextBright, 1);
     },
     [](SDL_Renderer* r) {
         backdropOnly(r);
         drawText(r, 50, 200, "ac", kTextBright, 1);
     },
     false,
     {60, 204},
     {10, 10}},
    {"a call added between two that stay",
     [](SDL_Renderer* r) {
         backdropOnly(r);
         fillRect(r, {10, 10, 20, 20}, kAccent, 255);
         fillRect(r, {400, 300, 20, 20}, kAccent, 255);
     },
     [](SDL_Renderer* r) {
         backdropOnly(r);
         fillRect(r, {10, 10, 20, 20}, kAccent, 255);
         // The added text shifts the last fill from second to third among the calls. Comparing by
         // position would call that fill changed; the outside point 405,305 lies in it and
         // requires the unchanged calls to be matched up again.
         drawText(r, 200, 100, "new", kTextBright, 2);
         fillRect(r, {400, 300, 20, 20}, kAccent, 255);
     },
     false,
     {240, 110},
     {405, 305}},
    {"a change under a clip repaints only the clip",
     [](SDL_Renderer* r) {
         backdropOnly(r);
         const SDL_Rect clip{0, 0, 40, 40};
         // The fill covers 200 x 200, but the clip lets 40 x 40 of it show. The point 100,100 is
         // inside the fill and outside the clip, so it must not be repainted.
         clipTo(r, &clip);
         fillRect(r, {0, 0, 200, 200}, kAccent, 255);
         clipTo(r, nullptr);
     },
     [](SDL_Renderer* r) {
         backdropOnly(r);
         const SDL_Rect clip{0, 0, 40, 40};
         clipTo(r, &clip);
         fillRect(r, {0, 0, 200, 200}, kTextBright, 255);
         clipTo(r, nullptr);
     },
     false,
     {20, 20},
     {100, 100}},
    {"the backdrop changed",
     backdropOnly,
     [](SDL_Renderer* r) {
         beginStill();
         clearCanvas(r, kAccent);
         endStill();
     },
     true,
     {0, 0},
     {-1, -1}},
    {"a clear among the other calls",
     [](SDL_Renderer* r) {
         backdropOnly(r);
         fillRect(r, {10, 10, 20, 20}, kAccent, 255);
         clearCanvas(r, kWindowClear);
     },
     [](SDL_Renderer* r) {
         backdropOnly(r);
         fillRect(r, {10, 10, 20, 20}, kAccent, 255);
         // A clear touches the whole canvas wherever it stands among the calls, so changing its
         // colour leaves no smaller part to repaint.
         clearCanvas(r, kAccent);
     },
     true,
     {0, 0},
     {-1, -1}},
    {"nothing changed", backdropOnly, backdropOnly, false, {-1, -1}, {0, 0}},
};

// With a count of 0 the answer is false. A rectangle's right and bottom edges do not belong to it,
// as SDL_PointInRect has it.
bool inParts(const ChangedParts& changed, SDL_Point p)
{
    for (int32_t i = 0; i < changed.count; ++i) {
        if (SDL_PointInRect(&p, &changed.parts[i])) {
            return true;
        }
    }
    return false;
}

TEST_F(Presents, AChangedFrameRepaintsWhereItsCallsDiffer)
{
    for (const PartCase& c : kPartCases) {
        SCOPED_TRACE(c.what);
        FrameList before;
        FrameList after;
        startRecording(before);
        c.before(l.renderer);
        stopRecording();
        startRecording(after);
        c.after(l.renderer);
        stopRecording();
        ChangedParts changed;
        // A false result means that the whole canvas must be repainted; the parts are then not
        // examined further.
        const bool inPartsOnly =
            changedParts(before, after, {kCanvasWidth, kCanvasHeight}, changed);
        EXPECT_EQ(inPartsOnly, !c.whole);
        if (c.whole) {
            continue;
        }
        if (c.inside.x >= 0) {
            EXPECT_TRUE(inParts(changed, c.inside));
        } else {
            EXPECT_EQ(changed.count, 0);
        }
        if (c.outside.x >= 0) {
            EXPECT_FALSE(inParts(changed, c.outside));
        }
        for (int32_t i = 0; i < changed.count; ++i) {
            const SDL_Rect& part = changed.parts[i];
            // Starting at i + 1 tests each pair once and no part against itself. Parts that merely
            // share an edge pass, since SDL counts an intersection only when there is common area.
            for (int32_t j = i + 1; j < changed.count; ++j) {
                EXPECT_FALSE(SDL_HasRectIntersection(&part, &changed.parts[j])) << "parts overlap";
            }
        }
    }
}
