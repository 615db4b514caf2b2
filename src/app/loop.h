// The frame loop and everything that turns input into launcher state.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <vector>

#include "app/selection.h"
#include "core/launcher.h"
#include "core/navigation.h"
#include "screens/screens.h"
#include "tasks/build.h"
#include "tasks/update.h"

struct Launcher;

// The steps of a frame that reach past the loop: the two task polls, the
// paint that presents (and says whether it did) and the nap of the waits
// with a controller open. They are called through here so that a test can
// count them around the real ones.
struct FrameSteps {
    TaskReport (*pollUpdate)(Launcher&) = pollUpdateFor;
    TaskReport (*pollBuild)(Launcher&) = pollBuildFor;
    bool (*drawFrame)(Launcher&) = ::drawFrame;
    void (*napNs)(Uint64) = ::SDL_DelayNS;
};

// The last mouse button press, kept so that the window system's repeat of
// it can be told from a press of the player's own (see pressRepeated).
struct LastPress {
    bool repeatable = false; // a repeat of it would still be dropped
    Uint8 button = 0;
    float x = 0;
    float y = 0;
    Uint64 timestampNs = 0; // the event's own time, as SDL stamped it
    // When the launcher could read input again after the press: once it
    // was handled, then once its turn was painted. SDL stamps an event when
    // it reads it, so a repeat that came while the launcher was busy with
    // this press carries the time the launcher looked again.
    Uint64 settledNs = 0;
    bool turnPending = false; // settledNs still moves to the end of this turn
};

// Values the entry function keeps for the loop, outside the Launcher record.
struct LoopState {
    int exitCode = kKeepRunning;
    bool fullscreen = false;
    int32_t heldX = 0;
    int32_t heldY = 0;
    uint64_t repeatAt = 0;
    LastPress lastPress;
    // Frame pacing: vertical sync paces the loop where it is in force;
    // elsewhere the loop waits for the next frame's deadline itself.
    uint64_t frameIntervalNs = 0; // one refresh of the window's display
    bool paceByDelay = false;
    uint64_t nextFrameNs = 0;  // SDL_GetTicksNS deadline of the next frame
    uint64_t checkStartNs = 0; // start of the frames that test vsync
    int32_t checkFrames = 0;
    // Nobody can see the window (minimized, hidden or covered): frames are
    // not painted, and the loop waits for events between them instead.
    bool windowHidden = false;
    // The last turn: when it started (ticks) and whether it presented.
    uint64_t turnStartedAt = 0;
    bool presented = false;
    uint64_t presents = 0; // frames presented since start-up
    FrameSteps steps;
};

constexpr int16_t kStickThreshold = 16000;
constexpr uint64_t kRepeatDelayMs = 350;
constexpr uint64_t kRepeatIntervalMs = 120;
// A window system may deliver one click as two presses (some window
// managers replay the press they grabbed, about a millisecond later): a
// press of the same button at the same place within this time of the last
// one, with no motion between, is that repeat. No hand clicks that fast.
constexpr Uint64 kPressRepeatNs = 5 * SDL_NS_PER_MS;
// Refresh rate assumed when the display does not tell.
constexpr float kFallbackRefreshHz = 60;
// Frames over which a renderer that claims vsync must take at least half
// their refreshes' time, or the loop paces itself.
constexpr int32_t kVsyncCheckFrames = 30;
// Longest wait for an event while the window cannot be seen: under a tenth
// of a second, with room for the frame's own work, so that both task polls
// still run at least ten times a second.
constexpr int32_t kHiddenWaitMs = 90;
// While a controller is connected, the hidden wait naps this long between
// looks at the event queue (see waitWhileHidden): short enough that a
// restore or a button is noticed well within a tenth of a second, long
// enough that the launcher wakes only a few dozen times a second.
constexpr Uint64 kHiddenNapNs = 15 * SDL_NS_PER_MS;

void toggleFullscreen(Launcher& launcher, LoopState& loop);

// Whether window flags say that nobody can see the window.
bool windowHiddenByFlags(SDL_WindowFlags flags);
// Follows the window's visibility through `event`. The window counts as
// seen again on any sign of it (shown, restored, exposed, focused) and on
// any deliberate input, for platforms that never report it shown. Once it
// is hidden, the hit areas of the last painted frame are forgotten: nothing
// can be clicked on a picture that is not shown.
void noteWindowVisibility(Launcher& launcher, LoopState& loop, const SDL_Event& event);

// Whether the mouse button press `press` repeats the last one (see
// kPressRepeatNs, counted from when the launcher was done with the last
// one). It notes `press` as the last one unless it is a repeat; a repeat
// is dropped once, so a third press counts again. A move of the pointer to
// another place in between ends the chance (notePointerMove).
bool pressRepeated(LastPress& last, const SDL_MouseButtonEvent& press);
void notePointerMove(LastPress& last, float x, float y);
// Notes that the launcher is done with the last press (or its turn) at `nowNs`.
void notePressSettled(LastPress& last, Uint64 nowNs, bool turnEnds);

void handleEvent(Launcher& launcher, LoopState& loop, SDL_Event& event, bool windowFocused);
void pollControllerDirections(Launcher& launcher, LoopState& loop, bool windowFocused);
// One pass of the frame loop: events, controller directions, task polls and
// (while the loop goes on and the window can be seen) the frame, presented
// when it differs from the one on screen.
void runFrame(Launcher& launcher, LoopState& loop);
// Chooses how the loop is paced, once the renderer's vsync was asked for
// (`vsyncAccepted` is what SDL_SetRenderVSync returned).
void initFramePacing(LoopState& loop, SDL_Window* window, SDL_Renderer* renderer,
                     bool vsyncAccepted);
// Ends a frame: waits for the frame's deadline when the loop paces itself.
void paceFrame(LoopState& loop);
// Waits until an event arrives or `timeoutMs` have passed, and leaves the
// event queued. With a controller open it naps in slices of kHiddenNapNs
// instead of SDL's wait, which wakes every millisecond to read it.
void waitForEventWithin(const LoopState& loop, uint64_t timeoutMs);
// Ends a frame while the window cannot be seen: waits until an event
// arrives or kHiddenWaitMs have passed, and leaves the event queued.
void waitWhileHidden(const LoopState& loop);
// Ends a turn of a visible window: waits until an event arrives or the
// next turn is due (see app/turn_wait.h), and leaves the event queued.
void waitForNextTurn(const Launcher& launcher, const LoopState& loop);
void runMainLoop(Launcher& launcher, LoopState& loop);
