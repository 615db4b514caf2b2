#include "app/task_table.h"

#include <algorithm>
#include <initializer_list>

#include "app/disc_check_task.h"
#include "app/disc_choice.h"
#include "app/selection.h"
#include "core/job.h"
#include "core/launcher.h"
#include "screens/log_viewer.h"
#include "screens/picker.h"
#include "tasks/build.h"
#include "tasks/process.h"
#include "tasks/update.h"

namespace {

// SDL's zenity file dialog: the helper is a child of the launcher, run and
// waited on by a thread of SDL's (its name as /proc shows it, cut to 15
// bytes).
constexpr const char* kDialogHelperName = "zenity";
constexpr const char* kDialogThreadName = "SDL_ZenityFileD";

uint64_t earliest(uint64_t a, uint64_t b)
{
    return a == 0 ? b : b == 0 ? a : std::min(a, b);
}

// The earliest of a row's moments that the last turn has not reached yet
// (one it reached was acted on by it), 0 for none.
uint64_t soonest(const TurnTimes& turn, std::initializer_list<uint64_t> moments)
{
    uint64_t at = 0;
    for (const uint64_t moment : moments) {
        if (moment > turn.startedAt) {
            at = earliest(at, moment);
        }
    }
    return at;
}

bool pickerSearching(const DiscPicker& picker)
{
    return picker.open &&
           (picker.placeSearch || picker.listingSearch || !picker.foundSearches.empty());
}

// --- The disc picker's searches, places and tag reads --------------------------

void pollPicker(Launcher& l, const TaskPolls&)
{
    pollDiscPicker(l);
}

// The searches post an event with their results; places and folders that
// stop answering are noticed by the clock.
uint64_t pickerDeadline(const Launcher& l, const TurnTimes&, uint64_t now)
{
    return pickerSearching(l.picker) ? now + kTaskLookMs : 0;
}

// --- The look at a chosen disc -------------------------------------------------

void pollChosen(Launcher& l, const TaskPolls&)
{
    pollChosenDisc(l);
}

// A chosen disc still being looked at says "Checking NAME..." after 40 ms
// and that its drive is not answering after 2 s; its answer itself comes
// as an event.
uint64_t chosenDeadline(const Launcher& l, const TurnTimes& turn, uint64_t)
{
    if (!l.chosenDisc.check) {
        return 0;
    }
    const uint64_t checking = l.chosenDisc.chosenAt + kCheckingShownAfterMs;
    return checking > turn.startedAt ? checking : l.chosenDisc.chosenAt + kNotAnsweringAfterMs;
}

// --- The stored disc's read ----------------------------------------------------

void pollStored(Launcher& l, const TaskPolls&)
{
    pollStoredDisc(l);
}

// --- The disc check ----------------------------------------------------------

void pollCheck(Launcher& l, const TaskPolls&)
{
    pollDiscCheck(l);
}

// Its answer comes as an event; its progress is read by the clock.
uint64_t checkDeadline(const Launcher& l, const TurnTimes&, uint64_t)
{
    return discCheckDeadline(l);
}

// --- The update's child ----------------------------------------------------------

void pollUpdateChild(Launcher& l, const TaskPolls& polls)
{
    showTaskReport(l, polls.pollUpdate(l));
}

// The update child's output is drained and its end looked for.
uint64_t updateDeadline(const Launcher& l, const TurnTimes&, uint64_t now)
{
    return l.update.process != nullptr ? now + kTaskLookMs : 0;
}

// Killed first, so that it dies while the build stops.
void killUpdate(Launcher& l)
{
    if (l.update.process != nullptr) {
        SDL_KillProcess(l.update.process, true);
    }
}

void reapUpdate(Launcher& l, uint64_t remainingMs)
{
    stopUpdate(l.update, remainingMs);
}

// --- The build's child, the builds being stopped and its looks at the folder ----

void pollBuildChild(Launcher& l, const TaskPolls& polls)
{
    showTaskReport(l, polls.pollBuild(l));
}

// The build's progress line (with its clock) is read again every 500 ms,
// and the build's end is looked for between. A stopped build's group gets
// SIGKILL when its grace ends, and its processes are looked for until they
// are gone.
uint64_t buildDeadline(const Launcher& l, const TurnTimes& turn, uint64_t now)
{
    uint64_t at =
        l.build.process != nullptr ? soonest(turn, {l.build.nextPoll, now + kTaskLookMs}) : 0;
    uint64_t stopping = 0;
    for (const StoppingBuild& build : l.build.stopping) {
        stopping = earliest(stopping, build.killed ? now + kTaskLookMs : build.killAt);
    }
    return earliest(at, soonest(turn, {stopping}));
}

// The running build is stopped with the rest of its group, and every
// stopped one is waited for.
void endBuilds(Launcher& l, uint64_t remainingMs)
{
    endStoppingBuilds(l.build, remainingMs);
}

// The looks at the game folder the build makes (its start, its progress
// line, its end, the lock): each is said to be silent once it has not
// answered in 2 s; its answer itself comes as an event.
template <auto Look> uint64_t silenceOf(const Launcher& l, const TurnTimes&, uint64_t)
{
    return folderJobSilentAt(l.build.*Look);
}

template <auto Look> void letGoOf(Launcher& l)
{
    abandonFolderJob(l.build.*Look);
}

// --- The build log viewer --------------------------------------------------------

void pollLog(Launcher& l, const TaskPolls&)
{
    pollLogViewer(l);
}

// The open viewer reads what the log gained; its reads of the folder are
// said to be silent after 2 s.
uint64_t logDeadline(const Launcher& l, const TurnTimes& turn, uint64_t)
{
    const LogViewer& v = l.logViewer;
    return soonest(turn, {v.open ? v.nextFollow : 0, folderJobSilentAt(v.opening),
                          folderJobSilentAt(v.following)});
}

void letGoOfLogReads(Launcher& l)
{
    abandonFolderJob(l.logViewer.opening);
    abandonFolderJob(l.logViewer.following);
}

// --- The file dialog ---------------------------------------------------------------

// A file dialog still showing ends with the launcher (it holds nothing to
// save; SDL starts it with SIGTERM blocked).
void killDialog(Launcher& l)
{
    if (l.dialogOpen) {
        killOwnChildrenNamed(kDialogHelperName);
    }
}

// SDL's thread posts the dialog's end and lets go of its process: it has
// the rest of the bound to do so before SDL shuts down.
void awaitDialogThread(Launcher& l, uint64_t remainingMs)
{
    if (l.dialogOpen) {
        waitForThreadToEnd(kDialogThreadName, remainingMs);
    }
}

// Polled in this order every turn; stopped in this order at shutdown.
constexpr TaskRow kTasks[] = {
    {"disc picker", userEventBit(kDiscSearchCode) | userEventBit(kDiscReadCode), pollPicker,
     pickerDeadline, closeDiscPicker, nullptr},
    {"chosen disc", userEventBit(kPathCheckedCode), pollChosen, chosenDeadline,
     // A chosen disc whose drive never answered is not stored.
     dropChosenDisc, nullptr},
    {"stored disc", userEventBit(kDiscReadCode), pollStored, nullptr, abandonDiscReads, nullptr},
    // Stopped at shutdown like any job: its reading thread ends within
    // about 10 ms, or is left if its drive hangs.
    {"disc check", userEventBit(kDiscCheckedCode), pollCheck, checkDeadline, stopDiscCheck,
     nullptr},
    {"update", 0, pollUpdateChild, updateDeadline, killUpdate, reapUpdate},
    {"build", 0, pollBuildChild, buildDeadline, nullptr, endBuilds},
    // The build's looks are polled by the build's poll.
    {"build start", 0, nullptr, silenceOf<&BuildTask::prep>, letGoOf<&BuildTask::prep>, nullptr},
    {"build progress", 0, nullptr, silenceOf<&BuildTask::look>, letGoOf<&BuildTask::look>, nullptr},
    {"build end", 0, nullptr, silenceOf<&BuildTask::end>, letGoOf<&BuildTask::end>, nullptr},
    // Looked at again every second while the game is built; one that has not
    // answered in 2 s is said in the footer until it does.
    {"build lock", 0, nullptr, silenceOf<&BuildTask::lockLook>, letGoOf<&BuildTask::lockLook>,
     nullptr},
    {"build log viewer", 0, pollLog, logDeadline, letGoOfLogReads, nullptr},
    {"file dialog", 0, nullptr, nullptr, killDialog, awaitDialogThread},
};

} // namespace

std::span<const TaskRow> taskTable()
{
    return kTasks;
}

void pollTasks(std::span<const TaskRow> rows, Launcher& launcher, const TaskPolls& polls)
{
    for (const TaskRow& row : rows) {
        if (row.poll != nullptr) {
            row.poll(launcher, polls);
        }
    }
}

void pollTasksWokenBy(std::span<const TaskRow> rows, Launcher& launcher, const TaskPolls& polls,
                      Sint32 code)
{
    for (const TaskRow& row : rows) {
        if (row.poll != nullptr && (row.wakes & userEventBit(code)) != 0) {
            row.poll(launcher, polls);
        }
    }
}

uint64_t nextTaskDeadline(std::span<const TaskRow> rows, const Launcher& launcher,
                          const TurnTimes& turn, uint64_t now)
{
    uint64_t next = 0;
    for (const TaskRow& row : rows) {
        const uint64_t at = row.deadline != nullptr ? row.deadline(launcher, turn, now) : 0;
        // A deadline the last turn had reached was acted on by it.
        if (at != 0 && at > turn.startedAt) {
            next = earliest(next, at);
        }
    }
    return next;
}

void stopTasks(std::span<const TaskRow> rows, Launcher& launcher, uint64_t boundMs)
{
    // Children are stopped within one bound in all, so that a session
    // manager's SIGKILL after its SIGTERM finds the launcher gone.
    const uint64_t until = SDL_GetTicks() + boundMs;
    const auto remaining = [until] {
        const uint64_t now = SDL_GetTicks();
        return now < until ? until - now : 0;
    };
    for (const TaskRow& row : rows) {
        if (row.stop != nullptr) {
            row.stop(launcher);
        }
    }
    for (const TaskRow& row : rows) {
        if (row.finish != nullptr) {
            row.finish(launcher, remaining());
        }
    }
    // Every job is let go by now; its thread is joined if it ends in time.
    endAllJobs(std::min(remaining(), kJobsEndWaitMs));
    closeJobWakes();
}
