/*
 * Runs the launcher for tests on SDL's offscreen video driver, with input pushed as made-up SDL
 * events and frames run on request. `start` has to come first, because nearly all the events are
 * addressed to the launcher's window. A pushed event waits in SDL's queue until frames are run, so
 * a test decides when it takes effect. Pointer positions are given in logical units and scaled to
 * window units here. `finish` ends the session and returns its exit code; the destructor does it
 * if the test didn't.
 */
#include "offscreen_launcher.h"

#include "app/disc_choice.h"
#include "screens/screens.h"

namespace {

// The launcher being started, whose desktop start-up asks for.
const OffscreenLauncher* gDesktop = nullptr;

// Stands in for SDL's usable-bounds query. It has no parameter for caller data, hence the static
// pointer, and it gives the same area whatever display is asked for. SDL_SetError returns false,
// which reports the failure as SDL itself would.
bool desktopArea(SDL_DisplayID, SDL_Rect* usable)
{
    if (gDesktop == nullptr || !gDesktop->desktop) {
        return SDL_SetError("no usable bounds on this test desktop");
    }
    *usable = *gDesktop->desktop;
    return true;
}

} // namespace

bool OffscreenLauncher::start(const std::string& gameRoot)
{
    // Has to be set before video starts, since SDL picks its driver then.
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    gDesktop = this;
    setUsableBoundsSource(realDesktop ? nullptr : desktopArea);
    started = startLauncher(launcher, session, gameRoot);
    // Undone whether or not the start worked, so no pointer to this object stays behind.
    setUsableBoundsSource(nullptr);
    gDesktop = nullptr;
    if (started && pointerAtStart) {
        pushMotion(pointerAtStart->x, pointerAtStart->y);
    }
    return started;
}

void OffscreenLauncher::frames(int count)
{
    // Stops early once an exit code is set, so fewer than `count` frames may run.
    for (int i = 0; i < count && session.loop.exitCode == -1; ++i) {
        runFrame(launcher, session.loop);
    }
}

bool OffscreenLauncher::framesWhileDiscChecked(int timeoutMs)
{
    return waitUntil(
        [&] {
            frames(1);
            return !launcher.chosenDisc.check;
        },
        timeoutMs);
}

int OffscreenLauncher::finish()
{
    if (!started) {
        return 1;
    }
    // Cleared first, so that neither a second call nor the destructor ends the session twice.
    started = false;
    return finishLauncher(launcher, session);
}

OffscreenLauncher::~OffscreenLauncher()
{
    if (started) {
        finish();
    }
}

bool OffscreenLauncher::useWindowSize(int width, int height)
{
    // A resize may be applied later, so the sync waits for it. The size is in window units,
    // without kWindowScale.
    return SDL_SetWindowSize(launcher.window, width, height) && SDL_SyncWindow(launcher.window);
}

SDL_WindowID OffscreenLauncher::windowId() const
{
    return SDL_GetWindowID(launcher.window);
}

namespace {

// A zeroed event of `type`, stamped now.
SDL_Event eventOf(SDL_EventType type)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = type;
    event.common.timestamp = SDL_GetTicksNS();
    return event;
}

} // namespace

void OffscreenLauncher::pushKey(SDL_Keycode key, SDL_Keymod mod, bool repeat)
{
    SDL_Event event = eventOf(SDL_EVENT_KEY_DOWN);
    event.key.windowID = windowId();
    event.key.key = key;
    event.key.mod = mod;
    event.key.down = true;
    event.key.repeat = repeat;
    SDL_PushEvent(&event);
}

void OffscreenLauncher::pushMotion(float logicalX, float logicalY)
{
    SDL_Event event = eventOf(SDL_EVENT_MOUSE_MOTION);
    event.motion.windowID = windowId();
    event.motion.x = logicalX * kWindowScale;
    event.motion.y = logicalY * kWindowScale;
    SDL_PushEvent(&event);
}

void OffscreenLauncher::pushClick(float logicalX, float logicalY, Uint8 button)
{
    // Stamped a little ahead, as if it came while the launcher waited
    // after its last turn rather than at the moment that turn ended.
    const Uint64 now = SDL_GetTicksNS() + kPlayerClickGapNs / 2;
    // Clicks pushed in quick succession are stamped at least one gap apart: if the clock has not
    // yet reached the last click plus the gap, that later time is used. Zero means no click so
    // far.
    const Uint64 paced = lastClickNs != 0 ? lastClickNs + kPlayerClickGapNs : 0;
    pushClickStamped(logicalX, logicalY, now > paced ? now : paced, button);
}

void OffscreenLauncher::pushClickStamped(float logicalX, float logicalY, Uint64 timestampNs,
                                         Uint8 button)
{
    // Kept for explicitly stamped clicks too, so a following pushClick is spaced from them.
    lastClickNs = timestampNs;
    SDL_Event event = eventOf(SDL_EVENT_MOUSE_BUTTON_DOWN);
    event.common.timestamp = timestampNs;
    event.button.windowID = windowId();
    event.button.button = button;
    event.button.down = true;
    event.button.clicks = 1;
    event.button.x = logicalX * kWindowScale;
    event.button.y = logicalY * kWindowScale;
    SDL_PushEvent(&event);
}

void OffscreenLauncher::pushWheel(float amountY, float amountX)
{
    SDL_Event event = eventOf(SDL_EVENT_MOUSE_WHEEL);
    event.wheel.windowID = windowId();
    event.wheel.y = amountY;
    event.wheel.x = amountX;
    SDL_PushEvent(&event);
}

void OffscreenLauncher::pushQuit()
{
    SDL_Event event = eventOf(SDL_EVENT_QUIT);
    SDL_PushEvent(&event);
}

void OffscreenLauncher::pushMouseLeave()
{
    SDL_Event event = eventOf(SDL_EVENT_WINDOW_MOUSE_LEAVE);
    event.window.windowID = windowId();
    SDL_PushEvent(&event);
}

void OffscreenLauncher::pushDrop(const std::string& path)
{
    // SDL owns the text of a real drop event; a pushed one points at a
    // copy that lives as long as this object.
    droppedPaths.push_back(path);
    SDL_Event event = eventOf(SDL_EVENT_DROP_FILE);
    event.drop.windowID = windowId();
    event.drop.data = droppedPaths.back().c_str();
    SDL_PushEvent(&event);
}

// Returns a new surface that the caller must destroy, or null if reading fails.
SDL_Surface* OffscreenLauncher::readFrame()
{
    // The frame loop presents and the target is then undefined, so paint
    // the frame once more without presenting it and read that back.
    paintFrame(launcher);
    SDL_Surface* frame = SDL_RenderReadPixels(launcher.renderer, nullptr);
    SDL_RenderPresent(launcher.renderer);
    return frame;
}

// Polls the disc check directly without running frames, so pushed events stay unhandled meanwhile.
bool chooseDiscAndSettle(Launcher& launcher, const std::string& path, int timeoutMs)
{
    chooseIsoPath(launcher, path);
    return waitUntil(
        [&] {
            pollChosenDisc(launcher);
            return !launcher.chosenDisc.check;
        },
        timeoutMs);
}
