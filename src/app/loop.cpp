#include "app/loop.h"

#include <algorithm>
#include <cstdint>

#include "app/actions.h"
#include "app/disc_choice.h"
#include "app/selection.h"
#include "app/task_table.h"
#include "app/turn_wait.h"
#include "core/launcher.h"
#include "core/signals.h"
#include "core/util.h"
#include "screens/log_viewer.h"
#include "screens/picker.h"
#include "screens/screens.h"
#include "screens/tabs.h"
#include "tasks/build.h"
#include "tasks/update.h"
#include "ui/canvas.h"

// The flag follows the window: it changes only when the window accepted
// the change (and with the window's own fullscreen events, below).
void toggleFullscreen(Launcher& launcher, LoopState& loop)
{
    if (SDL_SetWindowFullscreen(launcher.window, !loop.fullscreen)) {
        loop.fullscreen = !loop.fullscreen;
    }
}

namespace {

TaskPolls taskPollsOf(const LoopState& loop)
{
    return {loop.steps.pollUpdate, loop.steps.pollBuild};
}

// The actions the frame answers alike on every screen; false for the
// others, which are the top screen's.
bool runFrameAction(Launcher& launcher, LoopState& loop, NavAction action)
{
    switch (action) {
    case NavAction::play:
        loop.exitCode = playGuard(launcher);
        return true;
    case NavAction::fullscreen:
        toggleFullscreen(launcher, loop);
        return true;
    case NavAction::showLog:
        openLogViewer(launcher); // an open viewer stays as it is
        return true;
    default:
        return false;
    }
}

// Carries out what a screen's answer leaves for the app.
void carryOut(Launcher& launcher, LoopState& loop, const ScreenAnswer& answer)
{
    switch (answer.ask) {
    case ScreenAsk::done:
    case ScreenAsk::passOn:
        return;
    case ScreenAsk::activateRow:
        loop.exitCode = activateRow(launcher, answer.row);
        return;
    case ScreenAsk::exit:
        loop.exitCode = exitGuard(launcher);
        return;
    case ScreenAsk::chooseDisc:
        chooseIsoPath(launcher, answer.path);
        return;
    }
}

// A navigation action, from a key, a button, the wheel or a held
// direction: the frame's own, else the top screen's.
void dispatchAction(Launcher& launcher, LoopState& loop, NavAction action)
{
    if (action == NavAction::none || runFrameAction(launcher, loop, action)) {
        return;
    }
    carryOut(launcher, loop, topScreen(launcher).answer(launcher, action));
}

void setCursor(Launcher& launcher, bool hand)
{
    if (hand == launcher.handCursorShown) {
        return;
    }
    SDL_Cursor* cursor = hand ? launcher.handCursor : launcher.arrowCursor;
    if (cursor != nullptr) {
        SDL_SetCursor(cursor);
    }
    launcher.handCursorShown = hand;
}

// The clickable controls of the frame around the screens (the sidebar's
// buttons, the progress panel's and the footer's), in the order a click
// tries them. The paint of each control writes its rectangle every frame
// (an empty one while the control is not shown).
struct Control {
    SDL_FRect HitAreas::*rect;
    bool Launcher::*hover;
    void (*press)(Launcher&, LoopState&);
};

constexpr Control kControls[] = {
    // Join Discord, at the foot of the sidebar: opens the community invite.
    {&HitAreas::discordRect, &Launcher::hoverDiscord,
     [](Launcher& l, LoopState&) { openCommunityInvite(l); }},
    // The sidebar's primary button: play, build or choose the disc.
    {&HitAreas::primaryRect, &Launcher::hoverPrimary,
     [](Launcher& l, LoopState& loop) { loop.exitCode = primaryButton(l); }},
    // Cancel in the progress panel while a build runs.
    {&HitAreas::cancelRect, &Launcher::hoverCancel,
     [](Launcher& l, LoopState&) { showTaskReport(l, cancelBuildFor(l)); }},
    // Log beside Cancel, or beside a build failure in the footer.
    {&HitAreas::logRect, &Launcher::hoverLog, [](Launcher& l, LoopState&) { openLogViewer(l); }},
};

// Mouse motion: every open screen's hover (a covered one has no hit areas
// and so loses its hover), the sidebar's tabs and the frame's controls.
void updateHover(Launcher& launcher, float x, float y)
{
    const HitAreas& hits = launcher.hits;
    launcher.hoverTab = firstHit(hits.tabRects.data(), hits.tabRects.size(), x, y);
    bool overSomething = launcher.hoverTab >= 0;
    for (const Screen* screen : screensOnTop()) {
        if (screen->shown(launcher)) {
            screen->hover(launcher, x, y);
            overSomething = overSomething || screen->hovered(launcher);
        }
    }
    for (const Control& control : kControls) {
        launcher.*control.hover = pointInRect(x, y, hits.*control.rect);
        overSomething = overSomething || launcher.*control.hover;
    }
    setCursor(launcher, overSomething);
}

void clearHover(Launcher& launcher)
{
    launcher.hoverTab = -1;
    for (const Screen* screen : screensOnTop()) {
        screen->clearHover(launcher);
    }
    for (const Control& control : kControls) {
        launcher.*control.hover = false;
    }
    setCursor(launcher, false);
}

// Shows or hides the cursor; SDL is called only on a change, and a call
// that failed leaves the flag as it was, so the next input tries again.
void showCursor(Launcher& launcher, bool shown)
{
    if (launcher.cursorHidden == !shown) {
        return; // already so
    }
    if (shown ? SDL_ShowCursor() : SDL_HideCursor()) {
        launcher.cursorHidden = !shown;
    }
}

// Notes where the pointer is; true for a real move, to a place other than
// the last one seen. The first place seen is where the pointer rested when
// the window appeared: compositors report it as motion there, a pointer
// that never moved.
bool notePointerAt(Launcher& launcher, float x, float y)
{
    const bool moved = launcher.pointerSeen && (x != launcher.pointerX || y != launcher.pointerY);
    launcher.pointerSeen = true;
    launcher.pointerX = x;
    launcher.pointerY = y;
    return moved;
}

// Mouse motion: a real move gives the pointer the lead (and shows a hidden
// cursor); only while it leads does it hover what lies under it.
void pointerMoved(Launcher& launcher, float x, float y)
{
    if (notePointerAt(launcher, x, y)) {
        launcher.pointerLeads = true;
        showCursor(launcher, true);
    }
    if (launcher.pointerLeads) {
        updateHover(launcher, x, y);
    }
}

// A click is the pointer's input wherever the pointer was thought to be:
// it takes the lead and hovers where it lands, as the motion to that place
// would have.
void pointerClicked(Launcher& launcher, float x, float y)
{
    if (notePointerAt(launcher, x, y)) {
        showCursor(launcher, true);
    }
    launcher.pointerLeads = true;
    updateHover(launcher, x, y);
}

// A key or a controller input takes the lead from the pointer: the
// selected row wins until the pointer really moves, so nothing stays
// hovered (nor under a hand cursor), and in Steam mode the cursor hides.
void keysTakeLead(Launcher& launcher)
{
    launcher.pointerLeads = false;
    clearHover(launcher);
    if (launcher.steamMode) {
        showCursor(launcher, false);
    }
}

// A click on a tab in the sidebar closes the screens over the tabs (top
// first, so each comes back as it was) and selects the tab.
void clickTab(Launcher& launcher, int32_t tab)
{
    for (const Screen* screen : screensOnTop()) {
        if (screen->close != nullptr && screen->shown(launcher)) {
            screen->close(launcher);
        }
    }
    if (tab != launcher.tab) {
        changeTab(launcher, tab - launcher.tab);
    }
    launcher.contentFocus = true;
}

// A left click: the top screen's, else the frame's controls and tabs.
void handleClick(Launcher& launcher, LoopState& loop, float x, float y)
{
    const ScreenAnswer answer = topScreen(launcher).click(launcher, x, y);
    if (answer.ask != ScreenAsk::passOn) {
        carryOut(launcher, loop, answer);
        return;
    }
    for (const Control& control : kControls) {
        if (pointInRect(x, y, launcher.hits.*control.rect)) {
            control.press(launcher, loop);
            return;
        }
    }
    const std::array<SDL_FRect, kTabCount>& tabs = launcher.hits.tabRects;
    if (const int32_t tab = firstHit(tabs.data(), tabs.size(), x, y); tab >= 0) {
        clickTab(launcher, tab);
    }
}

// The launcher's own events: the dialog's answer, and the wakes of the
// jobs, which bring the news of the tasks they belong to (the table of
// tasks says which).
void acceptUserEvent(Launcher& launcher, LoopState& loop, const SDL_UserEvent& user)
{
    if (user.code == kIsoDialogFailedCode) {
        char* reason = static_cast<char*>(user.data1);
        isoDialogFailed(launcher, reason != nullptr ? reason : "");
        SDL_free(reason);
        return;
    }
    if (user.code != kIsoChosenCode && user.code != kIsoDialogClosedCode) {
        pollTasksWokenBy(taskTable(), launcher, taskPollsOf(loop), user.code);
        return;
    }
    launcher.dialogOpen = false;
    // The dialog's callback hands over a path it copied; an event without
    // one (a cancel) carries nothing to take or free.
    if (user.data1 == nullptr) {
        return;
    }
    char* path = static_cast<char*>(user.data1);
    chooseIsoPath(launcher, path);
    SDL_free(path);
}

} // namespace

bool windowHiddenByFlags(SDL_WindowFlags flags)
{
    return (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN | SDL_WINDOW_OCCLUDED)) != 0;
}

namespace {

// The events that tell whether anyone can see the window, and what each
// says. Every other event leaves the window as it was; mouse motion among
// them, since the pointer leaving a window that is being minimized moves
// over it once more after the window is gone.
struct VisibilityRule {
    SDL_EventType type;
    bool hidden;
};

constexpr VisibilityRule kVisibilityRules[] = {
    {SDL_EVENT_WINDOW_MINIMIZED, true},     // iconified by the player or the window manager
    {SDL_EVENT_WINDOW_HIDDEN, true},        // unmapped (another workspace, Game Mode's app switch)
    {SDL_EVENT_WINDOW_OCCLUDED, true},      // fully covered by other windows
    {SDL_EVENT_WINDOW_RESTORED, false},     // back from minimized
    {SDL_EVENT_WINDOW_SHOWN, false},        // mapped again
    {SDL_EVENT_WINDOW_EXPOSED, false},      // some of it must be painted again
    {SDL_EVENT_WINDOW_MAXIMIZED, false},    // maximized straight from minimized
    {SDL_EVENT_WINDOW_FOCUS_GAINED, false}, // the player switched to it
    {SDL_EVENT_KEY_DOWN, false},            // input: the player is looking at it
    {SDL_EVENT_MOUSE_BUTTON_DOWN, false},   // a click (it finds no hit areas yet)
    {SDL_EVENT_MOUSE_WHEEL, false},         // a wheel turn over the window
    {SDL_EVENT_GAMEPAD_BUTTON_DOWN, false}, // a controller button
    {SDL_EVENT_DROP_FILE, false},           // a file dropped on the window
};

// Empties every hit area and hover, as a frame that drew none of them
// would leave them.
void forgetHitAreas(Launcher& launcher)
{
    resetHitAreas(launcher);
    clearHover(launcher);
}

} // namespace

void noteWindowVisibility(Launcher& launcher, LoopState& loop, const SDL_Event& event)
{
    for (const VisibilityRule& rule : kVisibilityRules) {
        if (rule.type == event.type) {
            if (rule.hidden && !loop.windowHidden) {
                forgetHitAreas(launcher);
            }
            loop.windowHidden = rule.hidden;
            return;
        }
    }
}

bool pressRepeated(LastPress& last, const SDL_MouseButtonEvent& press)
{
    const Uint64 from = std::max(last.timestampNs, last.settledNs);
    const bool repeated = last.repeatable && press.button == last.button && press.x == last.x &&
                          press.y == last.y && press.timestamp <= from + kPressRepeatNs;
    if (repeated) {
        last.repeatable = false;
        return true;
    }
    last = {true, press.button, press.x, press.y, press.timestamp, press.timestamp, true};
    return false;
}

void notePressSettled(LastPress& last, Uint64 nowNs, bool turnEnds)
{
    if (last.turnPending) {
        last.settledNs = std::max(last.settledNs, nowNs);
        last.turnPending = !turnEnds;
    }
}

void notePointerMove(LastPress& last, float x, float y)
{
    // A report of the pointer where it already was is no move.
    if (x != last.x || y != last.y) {
        last.repeatable = false;
    }
}

// The one translation of SDL's events: into navigation actions (keys,
// buttons, the wheel), pointer events (motion, clicks, leaving the window)
// and drops, each given to the top screen or the frame, and the window's,
// the controllers' and the launcher's own events.
void handleEvent(Launcher& launcher, LoopState& loop, SDL_Event& event, bool windowFocused)
{
    switch (event.type) {
    case SDL_EVENT_QUIT:
        loop.exitCode = exitGuard(launcher);
        break;
    case SDL_EVENT_WINDOW_MOUSE_LEAVE:
        clearHover(launcher);
        break;
    // The window manager can change the window's state on its own (its own
    // fullscreen key, or a request carried out late); the flag follows, so
    // the next F11 still does the right thing.
    case SDL_EVENT_WINDOW_ENTER_FULLSCREEN:
        loop.fullscreen = true;
        break;
    case SDL_EVENT_WINDOW_LEAVE_FULLSCREEN:
        loop.fullscreen = false;
        break;
    // Resized, maximised, fullscreen or moved to a screen of another
    // density: the canvas scale is picked again for the new pixel size.
    case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
        fitCanvasToWindow(launcher);
        break;
    case SDL_EVENT_KEY_DOWN:
        inputPrologue(launcher, false);
        keysTakeLead(launcher);
        dispatchAction(launcher, loop, keyAction(event.key.key, event.key.mod));
        break;
    case SDL_EVENT_MOUSE_MOTION:
        notePointerMove(loop.lastPress, event.motion.x, event.motion.y);
        pointerMoved(launcher, event.motion.x, event.motion.y);
        break;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
        if (pressRepeated(loop.lastPress, event.button)) {
            break; // one click, delivered twice
        }
        if (event.button.button == SDL_BUTTON_LEFT) {
            inputPrologue(launcher, false);
            pointerClicked(launcher, event.button.x, event.button.y);
            handleClick(launcher, loop, event.button.x, event.button.y);
        }
        notePressSettled(loop.lastPress, SDL_GetTicksNS(), false);
        break;
    case SDL_EVENT_MOUSE_WHEEL:
        dispatchAction(launcher, loop, wheelAction(event.wheel.y));
        break;
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
        if (windowFocused) {
            inputPrologue(launcher, true);
            keysTakeLead(launcher);
            dispatchAction(launcher, loop, padButtonAction(event.gbutton.button));
        }
        break;
    case SDL_EVENT_GAMEPAD_ADDED:
        SDL_OpenGamepad(event.gdevice.which);
        break;
    case SDL_EVENT_GAMEPAD_REMOVED:
        if (SDL_Gamepad* pad = SDL_GetGamepadFromID(event.gdevice.which)) {
            SDL_CloseGamepad(pad);
        }
        break;
    case SDL_EVENT_DROP_FILE:
        // A dropped disc is taken as ever, from every screen (the picker
        // closes once it is taken).
        if (event.drop.data != nullptr) {
            chooseIsoPath(launcher, event.drop.data);
        }
        break;
    case SDL_EVENT_USER:
        acceptUserEvent(launcher, loop, event.user);
        break;
    default:
        break;
    }
}

namespace {

// A held direction (only one of dx, dy is set) as the action it stands for.
void dispatchDirection(Launcher& launcher, LoopState& loop, int32_t dx, int32_t dy)
{
    const NavAction action = dx < 0   ? NavAction::left
                             : dx > 0 ? NavAction::right
                             : dy < 0 ? NavAction::up
                                      : NavAction::down;
    dispatchAction(launcher, loop, action);
}

// The direction one controller shows, as (horizontal, vertical): stick past
// the threshold or d-pad.
void readPadDirection(SDL_Gamepad* pad, int32_t& horizontal, int32_t& vertical)
{
    const Sint16 lx = SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFTX);
    const Sint16 ly = SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFTY);
    vertical = 0;
    horizontal = 0;
    if (ly < -kStickThreshold || padHolds(pad, NavAction::up)) {
        vertical = -1;
    } else if (ly > kStickThreshold || padHolds(pad, NavAction::down)) {
        vertical = 1;
    }
    if (lx < -kStickThreshold || padHolds(pad, NavAction::left)) {
        horizontal = -1;
    } else if (lx > kStickThreshold || padHolds(pad, NavAction::right)) {
        horizontal = 1;
    }
}

} // namespace

void pollControllerDirections(Launcher& launcher, LoopState& loop, bool windowFocused)
{
    if (!windowFocused) {
        loop.heldX = 0;
        loop.heldY = 0;
        return;
    }
    int32_t horizontal = 0;
    int32_t vertical = 0;
    int count = 0;
    if (SDL_JoystickID* ids = SDL_GetGamepads(&count)) {
        for (int i = 0; i < count; ++i) {
            if (SDL_Gamepad* pad = SDL_GetGamepadFromID(ids[i])) {
                // A pad that shows a direction replaces what earlier pads
                // showed; one that shows none leaves it.
                int32_t padX = 0;
                int32_t padY = 0;
                readPadDirection(pad, padX, padY);
                if (padX != 0 || padY != 0) {
                    horizontal = padX;
                    vertical = padY;
                }
            }
        }
        SDL_free(ids);
    }
    const int32_t dx = horizontal;
    const int32_t dy = horizontal != 0 ? 0 : vertical;
    if (dx == 0 && dy == 0) {
        loop.heldX = 0;
        loop.heldY = 0;
        return;
    }
    const uint64_t now = ticksNow();
    if (dx != loop.heldX || dy != loop.heldY) {
        loop.heldX = dx;
        loop.heldY = dy;
        loop.repeatAt = now + kRepeatDelayMs;
        inputPrologue(launcher, true);
        keysTakeLead(launcher);
        dispatchDirection(launcher, loop, dx, dy);
    } else if (now >= loop.repeatAt) {
        loop.repeatAt = now + kRepeatIntervalMs;
        launcher.usingGamepad = true;
        keysTakeLead(launcher);
        dispatchDirection(launcher, loop, dx, dy);
    }
}

void runFrame(Launcher& launcher, LoopState& loop)
{
    loop.turnStartedAt = ticksNow();
    loop.presented = false;
    const bool focused = (SDL_GetWindowFlags(launcher.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    SDL_Event event;
    while (loop.exitCode == kKeepRunning && SDL_PollEvent(&event)) {
        SDL_ConvertEventToRenderCoordinates(launcher.renderer, &event);
        noteWindowVisibility(launcher, loop, event);
        noteSpoiledPicture(launcher, loop.windowHidden, event);
        handleEvent(launcher, loop, event, focused);
    }
    if (loop.exitCode == kKeepRunning && takeQuitSignal() != 0) {
        loop.exitCode = quitSignalGuard(launcher);
    }
    pollControllerDirections(launcher, loop, focused);
    pollTasks(taskTable(), launcher, taskPollsOf(loop));
    lapseConfirmations(launcher);
    if (loop.exitCode == kKeepRunning && launcher.quitAfterInstall && !installRunning(launcher)) {
        loop.exitCode = kQuit;
    }
    if (loop.exitCode == kKeepRunning && !loop.windowHidden) {
        loop.presented = loop.steps.drawFrame(launcher);
        loop.presents += loop.presented ? 1 : 0;
    }
    notePressSettled(loop.lastPress, SDL_GetTicksNS(), true);
}

void initFramePacing(LoopState& loop, SDL_Window* window, SDL_Renderer* renderer,
                     bool vsyncAccepted)
{
    const SDL_DisplayMode* mode = SDL_GetCurrentDisplayMode(SDL_GetDisplayForWindow(window));
    const float hz =
        mode != nullptr && mode->refresh_rate > 0 ? mode->refresh_rate : kFallbackRefreshHz;
    loop.frameIntervalNs = static_cast<uint64_t>(SDL_NS_PER_SECOND / hz);
    int vsync = 0;
    const bool inForce = vsyncAccepted && SDL_GetRenderVSync(renderer, &vsync) && vsync != 0;
    loop.paceByDelay = !inForce;
    loop.nextFrameNs = 0;
    loop.checkFrames = 0;
}

namespace {

// A renderer can accept vsync and still return from every present at once
// (an offscreen surface, for one): when a batch of frames takes under half
// the time of its refreshes, the loop paces itself from then on.
void checkVsyncPaces(LoopState& loop, uint64_t now)
{
    if (loop.checkFrames == 0) {
        loop.checkStartNs = now;
    }
    if (++loop.checkFrames <= kVsyncCheckFrames) {
        return;
    }
    if (now - loop.checkStartNs < kVsyncCheckFrames * loop.frameIntervalNs / 2) {
        loop.paceByDelay = true;
        loop.nextFrameNs = now;
    }
    loop.checkFrames = 0;
}

} // namespace

void paceFrame(LoopState& loop)
{
    const uint64_t now = SDL_GetTicksNS();
    if (!loop.paceByDelay) {
        checkVsyncPaces(loop, now);
        return;
    }
    loop.nextFrameNs += loop.frameIntervalNs;
    if (loop.nextFrameNs <= now) {
        // Behind (a slow frame): the next deadline counts from now, so the
        // loop does not rush through frames to catch up.
        loop.nextFrameNs = now;
        return;
    }
    SDL_DelayNS(loop.nextFrameNs - now);
}

void waitForEventWithin(const LoopState& loop, uint64_t timeoutMs)
{
    if (!SDL_HasJoystick()) {
        // SDL blocks on the display until an event or the timeout. With a
        // null event it only looks whether one is there; the next frame
        // takes it from the queue.
        SDL_WaitEventTimeout(nullptr,
                             static_cast<Sint32>(std::min<uint64_t>(timeoutMs, INT32_MAX)));
        return;
    }
    // With a controller open, SDL's own wait wakes every millisecond to
    // read it: a thousand wake-ups a second. The loop naps in slices
    // instead, reading the display and the controllers between them.
    const Uint64 until = SDL_GetTicksNS() + SDL_MS_TO_NS(timeoutMs);
    for (;;) {
        SDL_PumpEvents();
        if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_EVENT_FIRST, SDL_EVENT_LAST) > 0) {
            return;
        }
        const Uint64 now = SDL_GetTicksNS();
        if (now >= until) {
            return;
        }
        loop.steps.napNs(std::min(kHiddenNapNs, until - now));
    }
}

void waitWhileHidden(const LoopState& loop)
{
    waitForEventWithin(loop, kHiddenWaitMs);
}

void waitForNextTurn(const Launcher& launcher, const LoopState& loop)
{
    TurnTimes turn;
    turn.startedAt = loop.turnStartedAt;
    turn.padRepeatAt = loop.heldX != 0 || loop.heldY != 0 ? loop.repeatAt : 0;
    const uint64_t delay = nextTurnDelayMs(launcher, turn, ticksNow());
    if (delay > 0) {
        waitForEventWithin(loop, delay);
    }
}

void runMainLoop(Launcher& launcher, LoopState& loop)
{
    loop.windowHidden = windowHiddenByFlags(SDL_GetWindowFlags(launcher.window));
    while (loop.exitCode == kKeepRunning) {
        runFrame(launcher, loop);
        if (loop.exitCode != kKeepRunning) {
            break;
        }
        if (loop.windowHidden) {
            waitWhileHidden(loop);
            continue;
        }
        // Presented frames keep the display's pace; then the loop waits
        // for input or the next moment the picture or a task needs.
        if (loop.presented) {
            paceFrame(loop);
        }
        waitForNextTurn(launcher, loop);
    }
}
