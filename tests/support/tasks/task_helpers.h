// Helpers for the task tests: fixture scripts, waiting for children and
// reading the process table.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/launcher.h"
#include "tasks/build.h"
#include "tasks/task_report.h"
#include "tasks/update.h"
#include "test_support.h"

// A message record as a failed check prints it: its id and arguments (the
// words are the ui's; the tasks' tests compare records).
void PrintTo(const Message& message, std::ostream* out);
// A message with no arguments.
inline Message said(MessageId id, std::vector<MessageArg> args = {})
{
    return {id, std::move(args)};
}
// Words that are not the launcher's own (a script check, a line of a log).
inline Message said(std::string text)
{
    return plainMessage(std::move(text));
}
// The build's progress line at `elapsedMs` with the log's news `news`.
inline Message building(uint64_t elapsedMs, std::string news)
{
    return {MessageId::progressBuilding,
            {clockArg("time", elapsedMs), textArg("line", std::move(news))}};
}
// The news the build's progress line shows (its "line" argument: the log's
// text, or the id of the phrase in its place) and its time.
std::string progressNews(const BuildTask& build);
uint64_t progressTime(const BuildTask& build);

// What the app tells the build and the update of `launcher` at a call.
// The task tests keep the task records and these few facts in a launcher
// record; the tasks see only their own record and the scene.
BuildScene taskScene(const Launcher& launcher);
UpdateScene updateScene(const Launcher& launcher);

// A temporary game root and a launcher on it with a disc chosen, ready for
// startBuild once the test has put a build script in; a build still
// running when it goes away is stopped.
struct BuildRoot {
    TempDir root;
    Launcher launcher;
    BuildRoot();
    ~BuildRoot();
    BuildRoot(const BuildRoot&) = delete;
    BuildRoot& operator=(const BuildRoot&) = delete;
};

// An update task alone, with what the app would tell it at a start.
struct UpdateRun {
    UpdateTask update;
    UpdateScene scene;
};

// A release install whose private interpreter runs tools/update.py as a
// shell script with the given body.
struct ReleaseRoot {
    TempDir root;
    explicit ReleaseRoot(const std::string& body);
    // What the interpreter was given: script path and verb.
    std::vector<std::string> interpreterArgs() const;
    // A launcher on the root, its version file noted.
    Launcher launcher() const;
    // An update task on the root, with what the app tells it.
    UpdateRun run() const;
};

// Copies tests/fixtures/tasks/<name> to `destination` as an executable.
void installFixture(const std::string& name, const std::string& destination);
// Writes a /bin/sh script with `body` to `path`, executable.
void writeScript(const std::string& path, const std::string& body);

// Arms the build's confirmation on a report that asks for one, and
// disarms it when the report used it up, as the app does.
// The built flag of a build's end is applied too.
void applyConfirmation(Launcher& launcher, const TaskReport& report);
// Polls a build start as the frame loop does (pollBuild) until the game
// folder's answer has come, and returns the report of the start (none when
// no start waited). A folder that gives none within `timeoutMs` (real time)
// fails the test.
TaskReport settleBuildStart(Launcher& launcher, int timeoutMs = 10000);
// startBuild, then settleBuildStart: the report of a Build Game press once
// the folder has answered (confirmUsed when either half used the armed
// confirmation up). Both halves' confirmations are applied.
TaskReport startBuildNow(Launcher& launcher);
// Puts the fixture build that waits until killed into the launcher's root,
// starts it and waits until it is running; false when it did not start.
bool startWaitingBuild(Launcher& launcher);
// Polls a running build at the current (fake) time until the look at the
// game folder that its last refresh started has answered: the progress
// line and the free-space warning then show what the folder held at that
// refresh. False when no answer came within `timeoutMs` (real time).
bool settleBuildLook(Launcher& launcher, int timeoutMs = 10000);
// Polls the build (real clock) until it has ended; false on timeout.
// `end`, when given, gets what the poll that saw the end reported.
bool runBuildToEnd(Launcher& launcher, int timeoutMs = 10000, TaskReport* end = nullptr);
// Polls the build (which watches stopped builds) until group `pgid` is
// empty, zombies included, and nothing is left to watch; false on timeout.
// `heard`, when given, gets the last report of those polls that said
// anything (it is left alone when none did).
bool pollUntilGroupEmpty(Launcher& launcher, int pgid, int timeoutMs = 5000,
                         TaskReport* heard = nullptr);
// Polls the update until it has ended; false on timeout. `end` as above.
bool runUpdateToEnd(Launcher& launcher, int timeoutMs = 10000, TaskReport* end = nullptr);
bool runUpdateToEnd(UpdateTask& update, int timeoutMs = 10000, TaskReport* end = nullptr);

struct ProcessEntry {
    int pid;
    int pgid;
    char state;
};
// Every process in the table whose process group is `pgid`, zombies
// included.
std::vector<ProcessEntry> processGroup(int pgid);
// The entry of one process; state '\0' when there is no such process.
ProcessEntry processEntry(int pid);
// Signals the whole group with SIGKILL and waits until it is gone, so a
// failed test leaves nothing behind.
void killGroup(int pgid);
// Reads a file of NUL-terminated fields.
std::vector<std::string> readFields(const std::string& path);
