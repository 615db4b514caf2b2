#include "app/loop.h"

#include <algorithm>

#include "app/actions.h"
#include "app/disc_choice.h"
#include "app/log_viewer_input.h"
#include "app/picker_input.h"
#include "app/selection.h"
#include "core/launcher.h"
#include "core/signals.h"
#include "core/util.h"
#include "settings/catalogue.h"
#include "tasks/build.h"
#include "tasks/update.h"
#include "ui/canvas.h"
#include "ui/draw.h"
#include "ui/layout.h"

// The flag follows the window: it changes only when the window accepted
// the change (and with the window's own fullscreen events, below).
void toggleFullscreen(Launcher& launcher, LoopState& loop)
{
    if (SDL_SetWindowFullscreen(launcher.window, !loop.fullscreen)) {
        loop.fullscreen = !loop.fullscreen;
    }
}

void changeTab(Launcher& launcher, int32_t step)
{
    launcher.tab = wrapIndex(launcher.tab + step, kTabCount);
    showFromTop(launcher.list, 0);
    launcher.hoverChip = -1;
    launcher.resetConfirmTab = -1;
}

void navigate(Launcher& launcher, int32_t dx, int32_t dy)
{
    if (launcher.logViewer.open) {
        logViewerNavigate(launcher, dx, dy);
        return;
    }
    if (launcher.picker.open) {
        pickerNavigate(launcher, dx, dy);
        return;
    }
    if (!launcher.contentFocus) {
        if (dy != 0) {
            changeTab(launcher, dy);
        } else if (dx > 0) {
            activateSelection(launcher);
        }
        return;
    }
    const int32_t catalogueRow = tabRowAt(launcher.tab, launcher.list.focus);
    if (dx != 0) {
        if (catalogueRow >= 0 && isActionRow(catalogueRow)) {
            if (dx < 0) {
                launcher.contentFocus = false;
            }
        } else if (catalogueRow >= 0) {
            stepChoice(launcher, catalogueRow, dx);
        }
        return;
    }
    if (dy != 0) {
        stepFocus(launcher.list, tabRowCount(launcher.tab), dy);
        ensureRowVisible(launcher);
    }
}

namespace {

// Escape, and the East and Back buttons: leave the rows, or ask to exit.
void backOrExit(Launcher& launcher, LoopState& loop)
{
    if (launcher.contentFocus) {
        launcher.contentFocus = false;
    } else {
        loop.exitCode = exitGuard(launcher);
    }
}

// What the tab screen does for each navigation action.
void runNavAction(Launcher& launcher, LoopState& loop, NavAction action)
{
    switch (action) {
    case NavAction::up:
        navigate(launcher, 0, -1);
        break;
    case NavAction::down:
        navigate(launcher, 0, 1);
        break;
    case NavAction::left:
        navigate(launcher, -1, 0);
        break;
    case NavAction::right:
        navigate(launcher, 1, 0);
        break;
    case NavAction::previous:
        changeTab(launcher, -1);
        break;
    case NavAction::next:
        changeTab(launcher, 1);
        break;
    case NavAction::activate:
        loop.exitCode = activateSelection(launcher);
        break;
    case NavAction::back:
        backOrExit(launcher, loop);
        break;
    case NavAction::leave:
        launcher.contentFocus = false;
        break;
    case NavAction::play:
        loop.exitCode = playGuard(launcher);
        break;
    case NavAction::fullscreen:
        toggleFullscreen(launcher, loop);
        break;
    case NavAction::scrollUp:
    case NavAction::scrollDown:
        if (canScroll(launcher)) {
            scrollBy(launcher.list, action == NavAction::scrollUp ? -kWheelStep : kWheelStep);
        }
        break;
    case NavAction::showLog:
        openLogViewer(launcher);
        break;
    case NavAction::first: // the log viewer's own actions
    case NavAction::last:
    case NavAction::copy:
    case NavAction::none:
        break;
    }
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

// The clickable controls outside the tab and row lists, in the order a
// click tries them. The paint of each control writes its rectangle every
// frame (an empty one while the control is not shown).
struct Control {
    SDL_FRect Launcher::*rect;
    bool Launcher::*hover;
    void (*press)(Launcher&, LoopState&);
};

constexpr Control kControls[] = {
    // Join Discord, at the foot of the sidebar: opens the community invite.
    {&Launcher::discordRect, &Launcher::hoverDiscord,
     [](Launcher& l, LoopState&) { openCommunityInvite(l); }},
    // The sidebar's primary button: play, build or choose the disc.
    {&Launcher::primaryRect, &Launcher::hoverPrimary,
     [](Launcher& l, LoopState& loop) { loop.exitCode = primaryButton(l); }},
    // Reset Defaults on the heading of tabs 1 to 4: arms, then confirms.
    {&Launcher::resetRect, &Launcher::hoverReset,
     [](Launcher& l, LoopState&) { pressResetDefaults(l); }},
    // Cancel in the progress panel while a build runs.
    {&Launcher::cancelRect, &Launcher::hoverCancel,
     [](Launcher& l, LoopState&) { showTaskReport(l, cancelBuild(l)); }},
    // Log beside Cancel, or beside a build failure in the footer.
    {&Launcher::logRect, &Launcher::hoverLog, [](Launcher& l, LoopState&) { openLogViewer(l); }},
};

void updateHover(Launcher& launcher, float x, float y)
{
    launcher.hoverTab = firstHit(launcher.tabRects.data(), launcher.tabRects.size(), x, y);
    launcher.hoverChip = -1;
    ListView& list = launcher.list;
    hoverList(list, tabListLines(launcher), x, y);
    if (list.hover >= 0 && static_cast<size_t>(list.hover) < launcher.chipRects.size()) {
        const auto& chips = launcher.chipRects[list.hover];
        launcher.hoverChip = firstHit(chips.data(), chips.size(), x, y);
    }
    bool overSomething = pickerHovered(launcher.picker) || launcher.logViewer.hoverClose ||
                         list.hover >= 0 || launcher.hoverTab >= 0;
    for (const Control& control : kControls) {
        launcher.*control.hover = pointInRect(x, y, launcher.*control.rect);
        overSomething = overSomething || launcher.*control.hover;
    }
    if (list.hover >= 0) {
        launcher.contentFocus = true;
        list.focus = list.hover;
    }
    setCursor(launcher, overSomething);
}

void clearHover(Launcher& launcher)
{
    launcher.hoverTab = -1;
    clearListHover(launcher.list);
    launcher.hoverChip = -1;
    for (const Control& control : kControls) {
        launcher.*control.hover = false;
    }
    setCursor(launcher, false);
}

// A click on the row at `pos`, which has taken the focus.
void clickRow(Launcher& launcher, LoopState& loop, int32_t pos, float x, float y)
{
    launcher.contentFocus = true;
    const int32_t r = tabRowAt(launcher.tab, pos);
    if (r < 0) {
        return;
    }
    if (isActionRow(r)) {
        loop.exitCode = activateRow(launcher, r);
        return;
    }
    const bool hasChips =
        static_cast<size_t>(pos) < launcher.chipRects.size() && !launcher.chipRects[pos].empty();
    if (!kSettingDefs[r].isSwitch && hasChips) {
        const auto& chips = launcher.chipRects[pos];
        const int32_t chip = firstHit(chips.data(), chips.size(), x, y);
        if (chip >= 0 && chip < choiceCount(r)) {
            launcher.choices[r] = chip;
            return;
        }
    }
    stepChoice(launcher, r, 1);
}

void handleClick(Launcher& launcher, LoopState& loop, float x, float y)
{
    for (const Control& control : kControls) {
        if (pointInRect(x, y, launcher.*control.rect)) {
            control.press(launcher, loop);
            return;
        }
    }
    const int32_t tab = firstHit(launcher.tabRects.data(), launcher.tabRects.size(), x, y);
    if (tab >= 0) {
        if (tab != launcher.tab) {
            changeTab(launcher, tab - launcher.tab);
        }
        launcher.contentFocus = true;
        return;
    }
    if (const int32_t pos = clickList(launcher.list, tabListLines(launcher), x, y); pos >= 0) {
        clickRow(launcher, loop, pos, x, y);
    }
}

void acceptDialogResult(Launcher& launcher, const SDL_UserEvent& user)
{
    if (user.code == kPathCheckedCode) {
        pollChosenDisc(launcher);
        pollStoredDisc(launcher);
        return;
    }
    if (user.code == kDiscReadCode) {
        pollStoredDisc(launcher);
        pollDiscPicker(launcher);
        return;
    }
    if (user.code != kIsoChosenCode && user.code != kIsoDialogClosedCode) {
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

// Empties every hit area and hover of the launcher and the picker, as a
// frame that drew none of them would leave them.
void forgetHitAreas(Launcher& launcher)
{
    launcher.tabRects = {};
    launcher.cancelRect = {};
    launcher.primaryRect = {};
    launcher.resetRect = {};
    launcher.discordRect = {};
    launcher.logRect = {};
    launcher.logViewer.closeRect = {};
    launcher.logViewer.hoverClose = false;
    launcher.list.rowRects.clear();
    launcher.chipRects.clear();
    launcher.picker.placeRects.clear();
    launcher.picker.list.rowRects.clear();
    launcher.picker.closeRect = {};
    clearListHover(launcher.picker.list);
    launcher.picker.hoverPlace = -1;
    launcher.picker.hoverClose = false;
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

void handleEvent(Launcher& launcher, LoopState& loop, SDL_Event& event, bool windowFocused)
{
    if (handleLogViewerEvent(launcher, event, windowFocused) ||
        handlePickerEvent(launcher, event, windowFocused)) {
        return;
    }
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
        runNavAction(launcher, loop, keyAction(event.key.key, event.key.mod));
        break;
    case SDL_EVENT_MOUSE_MOTION:
        updateHover(launcher, event.motion.x, event.motion.y);
        break;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
        if (event.button.button == SDL_BUTTON_LEFT) {
            inputPrologue(launcher, false);
            handleClick(launcher, loop, event.button.x, event.button.y);
        }
        break;
    case SDL_EVENT_MOUSE_WHEEL:
        runNavAction(launcher, loop, wheelAction(event.wheel.y));
        break;
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
        if (windowFocused) {
            inputPrologue(launcher, true);
            runNavAction(launcher, loop, padButtonAction(event.gbutton.button));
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
        if (event.drop.data != nullptr) {
            chooseIsoPath(launcher, event.drop.data);
        }
        break;
    case SDL_EVENT_USER:
        acceptDialogResult(launcher, event.user);
        break;
    default:
        break;
    }
}

namespace {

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
        navigate(launcher, dx, dy);
    } else if (now >= loop.repeatAt) {
        loop.repeatAt = now + kRepeatIntervalMs;
        launcher.usingGamepad = true;
        navigate(launcher, dx, dy);
    }
}

void runFrame(Launcher& launcher, LoopState& loop)
{
    const bool focused = (SDL_GetWindowFlags(launcher.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    SDL_Event event;
    while (loop.exitCode == -1 && SDL_PollEvent(&event)) {
        SDL_ConvertEventToRenderCoordinates(launcher.renderer, &event);
        noteWindowVisibility(launcher, loop, event);
        handleEvent(launcher, loop, event, focused);
    }
    if (loop.exitCode == -1 && takeQuitSignal() != 0) {
        loop.exitCode = quitSignalGuard(launcher);
    }
    pollControllerDirections(launcher, loop, focused);
    pollDiscPicker(launcher);
    pollChosenDisc(launcher);
    showTaskReport(launcher, loop.steps.pollUpdate(launcher));
    showTaskReport(launcher, loop.steps.pollBuild(launcher));
    pollLogViewer(launcher);
    if (loop.exitCode == -1 && launcher.quitAfterInstall && !installRunning(launcher)) {
        loop.exitCode = kQuit;
    }
    if (loop.exitCode == -1 && !loop.windowHidden) {
        loop.steps.drawFrame(launcher);
    }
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

void waitWhileHidden(const LoopState& loop)
{
    if (!SDL_HasJoystick()) {
        // SDL blocks on the display until an event or the timeout. With a
        // null event it only looks whether one is there; the next frame
        // takes it from the queue.
        SDL_WaitEventTimeout(nullptr, kHiddenWaitMs);
        return;
    }
    // With a controller open, SDL's own wait wakes every millisecond to
    // read it: a thousand wake-ups a second. The loop naps in slices
    // instead, reading the display and the controllers between them.
    const Uint64 until = SDL_GetTicksNS() + SDL_MS_TO_NS(kHiddenWaitMs);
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

void runMainLoop(Launcher& launcher, LoopState& loop)
{
    loop.windowHidden = windowHiddenByFlags(SDL_GetWindowFlags(launcher.window));
    while (loop.exitCode == -1) {
        runFrame(launcher, loop);
        if (loop.exitCode != -1) {
            break;
        }
        if (loop.windowHidden) {
            waitWhileHidden(loop);
        } else {
            paceFrame(loop);
        }
    }
}
