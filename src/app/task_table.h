// The one list of the launcher's live tasks and jobs: the children it runs
// (the build, the update, the file dialog's helper) and its jobs on threads
// (core/job.h). The frame loop polls them from here, the wait between turns
// takes their deadlines from here, and shutdown stops them from here. A new
// task is its own file and one row of kTasks in task_table.cpp.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <span>

#include "tasks/task_report.h"

struct Launcher;

// While a child process runs or a worker searches, the loop looks at it
// at least this often: the end of a build or an update shows within about
// two frames (a key pressed just after a build ended meets it ended), an
// update's output never fills its pipe, and a quit signal is taken soon.
constexpr uint64_t kTaskLookMs = 30;

// What the loop itself knows of the last turn.
struct TurnTimes {
    uint64_t startedAt = 0;   // ticks at the start of the last turn
    uint64_t padRepeatAt = 0; // the held controller direction's next repeat, 0 for none
};

// The polls of the two children, called through the loop's seams so that a
// test can count them around the real ones.
struct TaskPolls {
    TaskReport (*pollUpdate)(Launcher&);
    TaskReport (*pollBuild)(Launcher&);
};

struct TaskRow {
    const char* name;
    // The launcher's own events that bring its news (userEventBit of each
    // code); it is polled at each of them as well as once every turn.
    uint32_t wakes;
    // Takes what changed and shows it; nullptr when another row's poll
    // takes its news.
    void (*poll)(Launcher&, const TaskPolls&);
    // The next moment it needs a turn without an event to say so (ticks),
    // 0 for none; nullptr for a task that never needs one.
    uint64_t (*deadline)(const Launcher&, const TurnTimes&, uint64_t now);
    // At shutdown, first: stops it at once (a kill, a let-go), waiting for
    // nothing; nullptr for nothing to do.
    void (*stop)(Launcher&);
    // At shutdown, once every row is stopped: waits for it to be gone, at
    // most `remainingMs`; nullptr for nothing to wait for.
    void (*finish)(Launcher&, uint64_t remainingMs);
};

std::span<const TaskRow> taskTable();

// Every row's poll, in the table's order (once a turn).
void pollTasks(std::span<const TaskRow> rows, Launcher& launcher, const TaskPolls& polls);
// The polls of the rows that `code`, one of the launcher's user events,
// brings news for.
void pollTasksWokenBy(std::span<const TaskRow> rows, Launcher& launcher, const TaskPolls& polls,
                      Sint32 code);
// The nearest deadline of `rows` after the start of the last turn, 0 for
// none.
uint64_t nextTaskDeadline(std::span<const TaskRow> rows, const Launcher& launcher,
                          const TurnTimes& turn, uint64_t now);
// Stops every row, waits for each within what is left of `boundMs` in all,
// then stops and joins every job thread (endAllJobs) and closes their
// wakes: after it no thread of the launcher's posts to SDL.
void stopTasks(std::span<const TaskRow> rows, Launcher& launcher, uint64_t boundMs);
