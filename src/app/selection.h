// Moves of the selection, and what every deliberate input does first: the
// state that the actions, the disc choice and the frame loop all change,
// kept apart from them so that none of them has to call another for it.
#pragma once

#include <cstdint>

#include "tasks/build.h"
#include "tasks/task_report.h"
#include "tasks/update.h"

struct Launcher;

// Selects `row` of `tab` with the focus on the rows, scrolled to the top.
void moveTo(Launcher& launcher, int32_t tab, int32_t row);
// What every deliberate input (a key, a click, a controller button or a
// fresh stick direction) does before its own action: notes whether it came
// from a controller (the hints and button labels follow), clears the last
// status message, and disarms a Reset Defaults whose confirmation window
// has passed. Mouse motion and the wheel are not deliberate in this sense.
void inputPrologue(Launcher& launcher, bool fromGamepad);
// Shows what a task reported: its text on the status line (a started build
// clears the line), and when a build ends while the Game tab is shown, the
// selection on Start Game after a success and on Build Game after a failure.
void showTaskReport(Launcher& launcher, const TaskReport& report);
// Once per frame: a two-press confirmation whose window has passed is
// disarmed, and the text its first press put up leaves the footer.
void lapseConfirmations(Launcher& launcher);

// The app's calls into the two tasks: each hands the task its own record
// and what it needs to know of the rest of the launcher, and returns the
// task's news for showTaskReport to apply.
BuildScene buildSceneOf(const Launcher& launcher);
UpdateScene updateSceneOf(const Launcher& launcher);
TaskReport startBuildFor(Launcher& launcher);
TaskReport pollBuildFor(Launcher& launcher);
TaskReport cancelBuildFor(Launcher& launcher);
TaskReport startUpdateFor(Launcher& launcher, bool atStartup);
TaskReport pollUpdateFor(Launcher& launcher);
