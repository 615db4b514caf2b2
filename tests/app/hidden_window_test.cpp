// The frame loop while nobody can see the window: no frame is painted, both
// task polls keep running, and frames come back with the first sign of the
// window or the first deliberate input. The frame's outward steps are
// counted around the real ones.
#include <gtest/gtest.h>

#include "app/loop.h"
#include "app/selection.h"
#include "core/launcher.h"
#include "message_words.h"
#include "offscreen_launcher.h"
#include "screens/screens.h"
#include "task_helpers.h"
#include "tasks/build.h"
#include "tasks/update.h"

namespace {

struct StepCounts {
    int updatePolls = 0;
    int buildPolls = 0;
    int frames = 0;
    int naps = 0; // slices slept by the hidden wait
    // When set, the build poll of this number queues a quit request.
    int quitAtBuildPoll = 0;
};
StepCounts counts;

TaskReport countedPollUpdate(Launcher& launcher)
{
    ++counts.updatePolls;
    return pollUpdate(launcher.update);
}

TaskReport countedPollBuild(Launcher& launcher)
{
    if (++counts.buildPolls == counts.quitAtBuildPoll) {
        SDL_Event quit;
        SDL_zero(quit);
        quit.type = SDL_EVENT_QUIT;
        SDL_PushEvent(&quit);
    }
    return pollBuild(launcher.build, taskScene(launcher));
}

bool countedDrawFrame(Launcher& launcher)
{
    ++counts.frames;
    return drawFrame(launcher);
}

void countedNap(Uint64 ns)
{
    ++counts.naps;
    SDL_DelayNS(ns);
}

void pushWindowEvent(OffscreenLauncher& app, SDL_EventType type)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = type;
    event.window.windowID = app.windowId();
    SDL_PushEvent(&event);
}

SDL_FPoint centreOf(const SDL_FRect& r)
{
    return {r.x + r.w / 2, r.y + r.h / 2};
}

class HiddenWindow : public testing::Test {
  protected:
    TempDir root;
    OffscreenLauncher app;

    // Starts the launcher with the counting steps, past its first frame.
    void startCounted()
    {
        ASSERT_TRUE(app.start(root.path));
        app.session.loop.steps = {countedPollUpdate, countedPollBuild, countedDrawFrame,
                                  countedNap};
        app.frames(1);
        counts = {};
    }
};

// One way of hiding the window and one way of showing it again.
struct VisibilityCase {
    const char* what;
    void (*hide)(OffscreenLauncher&);
    void (*reveal)(OffscreenLauncher&);
    bool paintsWhileHidden; // the "hidden" state is one a player still sees
    bool paintsAfterReveal;
};

const VisibilityCase kVisibilityCases[] = {
    {"minimized, then restored",
     [](OffscreenLauncher& a) { pushWindowEvent(a, SDL_EVENT_WINDOW_MINIMIZED); },
     [](OffscreenLauncher& a) { pushWindowEvent(a, SDL_EVENT_WINDOW_RESTORED); }, false, true},
    {"hidden and shown by SDL itself",
     [](OffscreenLauncher& a) { SDL_HideWindow(a.launcher.window); },
     [](OffscreenLauncher& a) { SDL_ShowWindow(a.launcher.window); }, false, true},
    {"covered, then exposed",
     [](OffscreenLauncher& a) { pushWindowEvent(a, SDL_EVENT_WINDOW_OCCLUDED); },
     [](OffscreenLauncher& a) { pushWindowEvent(a, SDL_EVENT_WINDOW_EXPOSED); }, false, true},
    {"minimized, then focused by the player",
     [](OffscreenLauncher& a) { pushWindowEvent(a, SDL_EVENT_WINDOW_MINIMIZED); },
     [](OffscreenLauncher& a) { pushWindowEvent(a, SDL_EVENT_WINDOW_FOCUS_GAINED); }, false, true},
    {"minimized, the restore never reported, then a key press",
     [](OffscreenLauncher& a) { pushWindowEvent(a, SDL_EVENT_WINDOW_MINIMIZED); },
     [](OffscreenLauncher& a) { a.pushKey(SDLK_DOWN); }, false, true},
    {"minimized, the restore never reported, then a wheel turn",
     [](OffscreenLauncher& a) { pushWindowEvent(a, SDL_EVENT_WINDOW_MINIMIZED); },
     [](OffscreenLauncher& a) { a.pushWheel(-1); }, false, true},
    // The pointer leaving a window that is being minimized moves over it
    // once more; that is no sign that anyone sees it.
    {"minimized, then only mouse motion",
     [](OffscreenLauncher& a) { pushWindowEvent(a, SDL_EVENT_WINDOW_MINIMIZED); },
     [](OffscreenLauncher& a) { a.pushMotion(300, 200); }, false, false},
    {"unfocused but visible",
     [](OffscreenLauncher& a) { pushWindowEvent(a, SDL_EVENT_WINDOW_FOCUS_LOST); },
     [](OffscreenLauncher& a) { pushWindowEvent(a, SDL_EVENT_WINDOW_FOCUS_GAINED); }, true, true},
};

TEST_F(HiddenWindow, NoFrameWhileHiddenYetBothPollsRunAndFramesComeBack)
{
    startCounted();
    for (const VisibilityCase& c : kVisibilityCases) {
        SCOPED_TRACE(c.what);
        c.hide(app);
        app.frames(3);
        EXPECT_EQ(counts.frames, c.paintsWhileHidden ? 3 : 0);
        EXPECT_EQ(counts.updatePolls, 3);
        EXPECT_EQ(counts.buildPolls, 3);
        counts = {};
        c.reveal(app);
        app.frames(1);
        EXPECT_EQ(counts.frames, c.paintsAfterReveal ? 1 : 0);
        EXPECT_EQ(counts.buildPolls, 1);
        // Whatever the case left, the next case starts from a shown window.
        pushWindowEvent(app, SDL_EVENT_WINDOW_EXPOSED);
        app.frames(1);
        counts = {};
    }
}

// A click while hidden brings the frames back but finds no hit area of the
// picture last painted: here that would have been "PLAY", ending the
// launcher. Once painted again, the same click plays.
TEST_F(HiddenWindow, ClickWhileHiddenHitsNothingOfTheLastFrame)
{
    markGameBuilt(root.path);
    startCounted();
    const SDL_FPoint play = centreOf(app.launcher.hits.primaryRect);
    ASSERT_GT(app.launcher.hits.primaryRect.w, 0);
    pushWindowEvent(app, SDL_EVENT_WINDOW_MINIMIZED);
    app.frames(1);
    EXPECT_EQ(app.launcher.hits.primaryRect.w, 0) << "no hit areas while hidden";
    app.pushClick(play.x, play.y);
    app.frames(1);
    EXPECT_EQ(app.session.loop.exitCode, -1);
    EXPECT_EQ(counts.frames, 1) << "the click showed the window is seen";
    app.pushClick(play.x, play.y);
    app.frames(1);
    EXPECT_EQ(app.session.loop.exitCode, 0);
}

// A window manager that minimizes and restores a hundred times in a burst,
// within one frame's events or one pair per frame: every frame polls both
// tasks once, and the last word wins.
TEST_F(HiddenWindow, RapidMinimizeRestoreLosesNoPollAndNeverSticks)
{
    startCounted();
    for (int i = 0; i < 100; ++i) {
        pushWindowEvent(app, SDL_EVENT_WINDOW_MINIMIZED);
        pushWindowEvent(app, SDL_EVENT_WINDOW_RESTORED);
    }
    app.frames(1);
    EXPECT_EQ(counts.frames, 1);
    EXPECT_EQ(counts.updatePolls, 1);
    EXPECT_EQ(counts.buildPolls, 1);

    counts = {};
    for (int i = 0; i < 100; ++i) {
        pushWindowEvent(app, SDL_EVENT_WINDOW_RESTORED);
        pushWindowEvent(app, SDL_EVENT_WINDOW_MINIMIZED);
    }
    app.frames(1);
    EXPECT_EQ(counts.frames, 0) << "ending minimized";
    EXPECT_EQ(counts.buildPolls, 1);

    counts = {};
    for (int i = 0; i < 100; ++i) {
        pushWindowEvent(app, SDL_EVENT_WINDOW_RESTORED);
        app.frames(1);
        pushWindowEvent(app, SDL_EVENT_WINDOW_MINIMIZED);
        app.frames(1);
    }
    EXPECT_EQ(counts.frames, 100);
    EXPECT_EQ(counts.updatePolls, 200);
    EXPECT_EQ(counts.buildPolls, 200);
    pushWindowEvent(app, SDL_EVENT_WINDOW_RESTORED);
    app.frames(1);
    EXPECT_EQ(counts.frames, 101);
}

// A build script that finishes once the test says so.
constexpr const char* kGatedBuild =
    "#!/bin/sh\n"
    "here=$(dirname \"$0\")\n"
    "while [ ! -e \"$here/go\" ]; do sleep 0.02; done\n"
    "mkdir -p \"$here/build/recomp-program\"\n"
    "printf '#!/bin/sh\\n' >\"$here/build/recomp-program/"
    "recomp_program_runner\"\n"
    "chmod +x \"$here/build/recomp-program/recomp_program_runner\"\n"
    "echo done\n";

// The build's end is handled while minimized as when shown; restored, the
// frame shows it and F5 plays at once.
TEST_F(HiddenWindow, BuildThatEndsWhileMinimizedIsDoneOnceRestored)
{
    writeFile(root.path + "/build_game.sh", kGatedBuild, 0755);
    writeFile(root.path + "/Disc 2.iso", "disc image");
    startCounted();
    app.launcher.isoPath = root.path + "/Disc 2.iso";
    showTaskReport(app.launcher, startBuildNow(app.launcher));
    ASSERT_NE(app.launcher.build.process, nullptr) << app.launcher.statusMessage;
    pushWindowEvent(app, SDL_EVENT_WINDOW_MINIMIZED);
    app.frames(1);
    writeFile(root.path + "/go", "");
    EXPECT_TRUE(waitUntil([&] {
        app.frames(1);
        return app.launcher.build.process == nullptr && !buildEndPending(app.launcher.build);
    }));
    EXPECT_TRUE(app.launcher.gameBuilt);
    EXPECT_EQ(app.launcher.statusMessage, "Build complete. Choose Play (or press F5) to start");
    EXPECT_EQ(counts.frames, 0);
    EXPECT_EQ(counts.updatePolls, counts.buildPolls);

    pushWindowEvent(app, SDL_EVENT_WINDOW_RESTORED);
    app.frames(1);
    EXPECT_EQ(counts.frames, 1);
    app.pushKey(SDLK_F5);
    app.frames(1);
    EXPECT_EQ(app.session.loop.exitCode, 0);
    EXPECT_EQ(app.finish(), 0);
}

// The main loop itself, on a window already hidden when it starts (only the
// window's flags tell): it waits between frames, paints none, polls every
// frame, and a quit queued during a poll still ends it.
TEST_F(HiddenWindow, MainLoopOnAHiddenWindowWaitsPaintsNothingAndEnds)
{
    startCounted();
    SDL_HideWindow(app.launcher.window);
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_EVENT_WINDOW_HIDDEN);
    counts.quitAtBuildPoll = 5;
    runMainLoop(app.launcher, app.session.loop);
    EXPECT_EQ(app.session.loop.exitCode, 1);
    EXPECT_EQ(counts.frames, 0);
    // The frame that takes the quit polls too.
    EXPECT_EQ(counts.buildPolls, 6);
    EXPECT_EQ(counts.updatePolls, 6);
}

// With a controller open SDL's own wait wakes every millisecond to read
// it; the hidden loop naps in slices instead. Counted, not timed: each of
// the four full waits naps at least once and no more than its share of
// slices (a millisecond poll would be ninety a wait); the wait after the
// quit is queued naps not at all.
TEST_F(HiddenWindow, HiddenWithAControllerNapsInSlicesNotMilliseconds)
{
    startCounted();
    VirtualPad pad;
    ASSERT_NE(pad.id, 0u) << SDL_GetError();
    app.frames(2);
    ASSERT_NE(SDL_GetGamepadFromID(pad.id), nullptr) << "the launcher opens it as a gamepad";
    SDL_HideWindow(app.launcher.window);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    counts = {};
    counts.quitAtBuildPoll = 5;
    runMainLoop(app.launcher, app.session.loop);
    EXPECT_EQ(app.session.loop.exitCode, 1);
    EXPECT_EQ(counts.frames, 0);
    EXPECT_EQ(counts.buildPolls, 6);
    const int slicesPerWait = static_cast<int>(SDL_MS_TO_NS(kHiddenWaitMs) / kHiddenNapNs) + 1;
    EXPECT_GE(counts.naps, 4);
    EXPECT_LE(counts.naps, 4 * slicesPerWait);
}

// A controller button while hidden ends the wait at its first look, and
// the next frame is painted.
TEST_F(HiddenWindow, PadButtonWhileHiddenEndsTheWaitAndPaints)
{
    startCounted();
    VirtualPad pad;
    ASSERT_NE(pad.id, 0u) << SDL_GetError();
    app.frames(2);
    pushWindowEvent(app, SDL_EVENT_WINDOW_MINIMIZED);
    app.frames(1);
    counts = {};
    waitWhileHidden(app.session.loop);
    EXPECT_GT(counts.naps, 0) << "nothing happened: the wait naps";
    counts = {};
    pad.button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    waitWhileHidden(app.session.loop);
    EXPECT_EQ(counts.naps, 0);
    app.frames(1);
    EXPECT_EQ(counts.frames, 1);
    EXPECT_FALSE(app.session.loop.windowHidden);
}

} // namespace
