// A launcher started through the real start-up on SDL's offscreen video
// driver and driven frame by frame: the harness of the app layer's tests.
#pragma once

#include <SDL3/SDL.h>

#include <list>
#include <optional>
#include <string>

#include "app/startup.h"
#include "core/launcher.h"
#include "message_words.h"
#include "task_helpers.h"
#include "test_support.h"
#include "ui/messages.h"

// What a refused game start says.
inline std::string refusalWords(StartRefusal refusal, int32_t language = kEnglish)
{
    return wordMessage({startRefusalMessage(refusal), {}}, language);
}

// The least gap between two clicks of pushClick.
constexpr Uint64 kPlayerClickGapNs = 20 * SDL_NS_PER_MS;

// A launcher started through the real start-up on the offscreen driver.
struct OffscreenLauncher {
    Launcher launcher;
    Session session;
    bool started = false;
    // The usable area of the desktop start-up sees: by default one with
    // room for the 1280x800 window; nullopt stands for a display whose
    // usable area SDL cannot tell. With realDesktop the offscreen
    // display's own area (1024x768) is used instead.
    std::optional<SDL_Rect> desktop = SDL_Rect{0, 0, 1920, 1080};
    bool realDesktop = false;
    // Where the pointer rests when the window appears (logical pixels).
    // X11 and Wayland report it as a motion there; the offscreen driver
    // does not, so start() queues that motion itself. The launcher takes
    // it for a resting pointer, not a move. nullopt queues none.
    std::optional<SDL_FPoint> pointerAtStart = SDL_FPoint{0, 0};
    // Texts of pushed drop events; SDL's queue points at them, not copies.
    std::list<std::string> droppedPaths;

    // Starts on `gameRoot`; returns false when start-up failed.
    bool start(const std::string& gameRoot);
    // Runs `count` passes of the frame loop (stops early once it ends).
    void frames(int count = 1);
    // Runs frames while a chosen disc waits for its file system's answer;
    // false when it still waits after `timeoutMs` (real time).
    bool framesWhileDiscChecked(int timeoutMs = 10000);
    // Resizes the window, as a player does; its events come with the next
    // frames. The offscreen driver's GL surfaces keep their first size, so
    // pixel tests after a resize use the software renderer.
    bool useWindowSize(int width, int height);
    // Shutdown; returns the exit status.
    int finish();
    ~OffscreenLauncher();

    SDL_WindowID windowId() const;
    // Events are queued in window coordinates, as SDL delivers them; the
    // frame loop converts them to the logical canvas.
    void pushKey(SDL_Keycode key, SDL_Keymod mod = SDL_KMOD_NONE, bool repeat = false);
    void pushMotion(float logicalX, float logicalY);
    // A click of the player's own: stamped half kPlayerClickGapNs from
    // now, and never sooner than kPlayerClickGapNs after the last one
    // pushed, since no hand clicks twice within a few milliseconds (the
    // loop takes such a press for the window system's repeat of the last).
    void pushClick(float logicalX, float logicalY, Uint8 button = SDL_BUTTON_LEFT);
    // A press stamped `timestampNs` (SDL_GetTicksNS's clock), for the
    // tests of repeated presses.
    void pushClickStamped(float logicalX, float logicalY, Uint64 timestampNs,
                          Uint8 button = SDL_BUTTON_LEFT);
    Uint64 lastClickNs = 0;
    void pushWheel(float amountY, float amountX = 0);
    void pushQuit();
    void pushMouseLeave();
    void pushDrop(const std::string& path);
    // Reads the logical pixel at (x, y) of the last presented frame. Call
    // readFrame() first to render a frame into memory.
    SDL_Surface* readFrame();
};

// Chooses `path` as the disc image and polls the choice (as the frame loop
// does) until its file system has answered; false when no answer came in
// time.
bool chooseDiscAndSettle(Launcher& launcher, const std::string& path, int timeoutMs = 10000);
