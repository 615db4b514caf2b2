#include "app/turn_wait.h"

#include <algorithm>

#include "app/disc_choice.h"
#include "core/launcher.h"
#include "core/util.h"
#include "screens/screens.h"
#include "tasks/build.h"
#include "tasks/build_log.h"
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

bool pickerSearching(const DiscPicker& picker)
{
    return picker.open &&
           (picker.placeSearch || picker.listingSearch || !picker.foundSearches.empty());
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
    // The build's progress line (with its clock) is read again every
    // 500 ms, and the build's end is looked for between.
    [](const Launcher& l, const TurnTimes&, uint64_t) -> uint64_t {
        return l.build.process != nullptr ? l.build.nextPoll : 0;
    },
    [](const Launcher& l, const TurnTimes&, uint64_t now) -> uint64_t {
        return l.build.process != nullptr ? now + kTaskLookMs : 0;
    },
    // A stopped build's group gets SIGKILL when its grace ends, and its
    // processes are looked for until they are gone.
    [](const Launcher& l, const TurnTimes&, uint64_t now) -> uint64_t {
        uint64_t at = 0;
        for (const StoppingBuild& stopping : l.build.stopping) {
            const uint64_t next = stopping.killed ? now + kTaskLookMs : stopping.killAt;
            at = at == 0 ? next : std::min(at, next);
        }
        return at;
    },
    // The update child's output is drained and its end looked for.
    [](const Launcher& l, const TurnTimes&, uint64_t now) -> uint64_t {
        return l.update.process != nullptr ? now + kTaskLookMs : 0;
    },
    // The exit guard's 4000 ms window ends.
    [](const Launcher& l, const TurnTimes&, uint64_t) -> uint64_t { return l.exitConfirm.until; },
    // Reset Defaults' 4000 ms window ends: "Confirm Reset?" goes back.
    [](const Launcher& l, const TurnTimes&, uint64_t) -> uint64_t { return l.resetConfirm.until; },
    // The Build confirmation's 4000 ms window ends (a doubtful disc image,
    // too little free space): "Build Anyway?" goes back and the refusal
    // leaves the footer.
    [](const Launcher& l, const TurnTimes&, uint64_t) -> uint64_t { return l.buildConfirm.until; },
    // A chosen disc still being looked at says "Checking NAME..." after
    // 40 ms and that its drive is not answering after 2 s; its answer
    // itself comes as an event.
    [](const Launcher& l, const TurnTimes& turn, uint64_t) -> uint64_t {
        if (!l.chosenDisc.check) {
            return 0;
        }
        const uint64_t checking = l.chosenDisc.chosenAt + kCheckingShownAfterMs;
        return checking > turn.startedAt ? checking : l.chosenDisc.chosenAt + kNotAnsweringAfterMs;
    },
    // The picker's searches post an event with their results; places and
    // folders that stop answering are noticed by the clock.
    [](const Launcher& l, const TurnTimes&, uint64_t now) -> uint64_t {
        return pickerSearching(l.picker) ? now + kTaskLookMs : 0;
    },
    // The open build log viewer reads what the log gained.
    [](const Launcher& l, const TurnTimes&, uint64_t) -> uint64_t {
        return l.logViewer.open ? l.logViewer.nextFollow : 0;
    },
    // A look at the game folder that has not answered in 2 s is said to be
    // silent; its answer itself comes as an event.
    [](const Launcher& l, const TurnTimes&, uint64_t) -> uint64_t {
        uint64_t at = 0;
        for (const uint64_t silentAt :
             {folderJobSilentAt(l.build.prep), folderJobSilentAt(l.build.look),
              folderJobSilentAt(l.build.end), folderJobSilentAt(l.logViewer.opening),
              folderJobSilentAt(l.logViewer.following)}) {
            if (silentAt != 0) {
                at = at == 0 ? silentAt : std::min(at, silentAt);
            }
        }
        return at;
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
