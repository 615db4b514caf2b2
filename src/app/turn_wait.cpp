#include "app/turn_wait.h"

#include <algorithm>

#include "app/task_table.h"
#include "core/launcher.h"
#include "core/util.h"
#include "screens/screens.h"
#include "ui/canvas.h"
#include "ui/draw_list.h"

namespace {

// The events after which the window may not show the last frame presented.
constexpr SDL_EventType kSpoilingEvents[] = {
    SDL_EVENT_WINDOW_EXPOSED,               // part of it must be painted again
    SDL_EVENT_WINDOW_SHOWN,                 // mapped again
    SDL_EVENT_WINDOW_RESTORED,              // back from minimized or maximized
    SDL_EVENT_WINDOW_MAXIMIZED,             // a new size
    SDL_EVENT_WINDOW_RESIZED,               // a new size in window units
    SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED,    // a new size in pixels (and a new scale)
    SDL_EVENT_WINDOW_DISPLAY_CHANGED,       // moved to another display
    SDL_EVENT_WINDOW_DISPLAY_SCALE_CHANGED, // the display's scale changed
    SDL_EVENT_WINDOW_ENTER_FULLSCREEN,      // the whole screen now
    SDL_EVENT_WINDOW_LEAVE_FULLSCREEN,      // a window again
    SDL_EVENT_RENDER_TARGETS_RESET,         // textures that were targets lost their pixels
    SDL_EVENT_RENDER_DEVICE_RESET,          // every texture lost its pixels
};

bool spoils(SDL_EventType type)
{
    return std::find(std::begin(kSpoilingEvents), std::end(kSpoilingEvents), type) !=
           std::end(kSpoilingEvents);
}

// A moment at which a turn is due; 0 for none. `now` serves the rows that
// only ask to be looked at again after a while.
using DeadlineOf = uint64_t (*)(const Launcher&, const TurnTimes&, uint64_t now);

// Every moment at which the picture changes or a task needs a turn
// without an event to say so.
constexpr DeadlineOf kDeadlines[] = {
    // A held controller direction repeats: 350 ms after the push, then
    // every 120 ms.
    [](const Launcher&, const TurnTimes& turn, uint64_t) -> uint64_t { return turn.padRepeatAt; },
    // The exit guard's 4000 ms window ends.
    [](const Launcher& l, const TurnTimes&, uint64_t) -> uint64_t { return l.exitConfirm.until; },
    // Reset Defaults' 4000 ms window ends: "Confirm Reset?" goes back.
    [](const Launcher& l, const TurnTimes&, uint64_t) -> uint64_t { return l.resetConfirm.until; },
    // The Build confirmation's 4000 ms window ends (a doubtful disc image,
    // too little free space): "Build Anyway?" goes back and the refusal
    // leaves the footer.
    [](const Launcher& l, const TurnTimes&, uint64_t) -> uint64_t { return l.buildConfirm.until; },
    // Every live task's and job's own moment (the table of tasks).
    [](const Launcher& l, const TurnTimes& turn, uint64_t now) -> uint64_t {
        return nextTaskDeadline(taskTable(), l, turn, now);
    },
};

} // namespace

void noteSpoiledPicture(Launcher& launcher, bool windowHidden, const SDL_Event& event)
{
    if (event.type == SDL_EVENT_RENDER_TARGETS_RESET ||
        event.type == SDL_EVENT_RENDER_DEVICE_RESET) {
        forgetBackdrop(launcher.screen);
        forgetKeptCanvas(launcher.screen);
    }
    // A hidden window is painted afresh when it shows again, however that
    // is reported.
    if (windowHidden || spoils(static_cast<SDL_EventType>(event.type))) {
        forgetShownFrame(launcher);
    }
}

uint64_t nextTurnDelayMs(const Launcher& launcher, const TurnTimes& turn, uint64_t now)
{
    if (launcher.screen.settlingFrames > 0) {
        return 0; // a new window's first frames follow each other at the display's pace
    }
    uint64_t delay = kLongestTurnWaitMs;
    for (const DeadlineOf deadlineOf : kDeadlines) {
        const uint64_t at = deadlineOf(launcher, turn, now);
        // A deadline the last turn had reached was acted on by it.
        if (at == 0 || at <= turn.startedAt) {
            continue;
        }
        delay = std::min(delay, at > now ? at - now : 0);
    }
    return delay;
}
