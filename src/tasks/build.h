// The game build task.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/util.h"
#include "tasks/build_log.h"
#include "tasks/task_report.h"

struct Launcher;

// How the progress line of a build starts: this word, then the time.
constexpr std::string_view kBuildingLead = "BUILDING ";
// The bytes of a progress line that name the task and its time ("BUILDING
// 01:23 "), which stay when the line is shortened; 0 for another line.
size_t progressLeadBytes(std::string_view line);

// How every build failure message starts; the footer offers the log
// beside such a message.
constexpr std::string_view kBuildFailedLead = "Build failed";

// Whether the built game's runner file exists under `gameRoot`.
bool runnerExists(const std::string& gameRoot);

// The file whose lock a running build holds.
std::string buildLockPath(const std::string& gameRoot);
// Whether a build of another launcher (or processes left of one) holds
// the lock of `gameRoot`.
bool buildRunsElsewhere(const std::string& gameRoot);
constexpr const char* kBuildRunsElsewhere = "Another build of this game is still running";

// A Build press refused with a warning arms a confirmation: a second press
// within this time builds anyway (as a Reset Defaults confirmation).
constexpr uint64_t kBuildConfirmMs = 4000;
// What a first Build press should warn of: the disc image (not an Xbox
// image, another disc of the set, cut off, another title) and too little
// free space, in that order; empty for nothing.
std::string buildWarnings(const Launcher& launcher);
// Whether a press that gives `warning` builds: always without a warning;
// with one, only while the confirmation armed by an earlier press lasts,
// which this uses up. A refused press arms it.
bool confirmBuild(Launcher& launcher, const std::string& warning);

// Starts the build, or says why not.
[[nodiscard]] TaskReport startBuild(Launcher& launcher);
// Reports the build's end once its child has exited. Also watches the builds that are stopping, and
// once a stopped build's grace has passed, sends SIGKILL to what is left of its group.
[[nodiscard]] TaskReport pollBuild(Launcher& launcher);
// Stops the build child and everything in its process group, without
// waiting: SIGTERM to the group and SIGKILL to the lead now, SIGKILL to
// whatever is left of the group after a short grace, seen to by the later
// polls. No message.
void stopBuild(Launcher& launcher);
// For shutdown: stops a running build and waits at most `budgetMs` for
// every stopping build to be gone (SIGKILL comes at the end of the grace).
void endStoppingBuilds(Launcher& launcher, uint64_t budgetMs);
// stopBuild, said as the answer to a press of Cancel.
[[nodiscard]] TaskReport cancelBuild(Launcher& launcher);

// The last non-blank line of a log, read without waiting and only from a
// regular file; `problem` says why the file could not be read (empty when
// it could).
struct LastLogLine {
    std::string line;
    std::string problem;
};
LastLogLine readLastLogLine(const std::string& path);
std::string readBuildLogTail(const Launcher& launcher);
// What a failed build says: its reason, from the log's last line as the
// log viewer shows it (whole: the footer shortens only names in it).
std::string buildFailureMessage(const Launcher& launcher);
// What a finished build says.
std::string buildDoneMessage();
// What a build that could not be started says, with the system's reason.
std::string buildStartFailedMessage(std::string_view reason);

// The build script this system runs ("build_steamdeck.sh" on SteamOS,
// else "build_game.sh"), by its file name in the game folder.
std::string buildScriptName();
// Why the build script of `gameRoot` cannot run ("build_game.sh is
// missing from the game folder", "... is not executable"), or empty when
// it can.
std::string buildScriptProblem(const std::string& gameRoot, const std::string& scriptName);

// Whether the os-release file at `path` has a line that is exactly
// "ID=steamos"; a file that cannot be read means no.
bool isSteamOS(const std::string& path);
// The last non-blank line of a piece of build log, trailing spaces, carriage
// returns and line feeds dropped, as a terminal shows it: the text after
// its last carriage return.
std::string lastLogLine(std::string_view bytes);
