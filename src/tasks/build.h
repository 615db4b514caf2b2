// The game build task.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <optional>

#include "core/confirmation.h"
#include "core/disc_record.h"
#include "core/failure.h"
#include "core/message.h"
#include "core/task_records.h"
#include "core/util.h"
#include "tasks/build_log.h"
#include "tasks/task_report.h"

// What the build reads of the rest of the launcher at a call: the app
// fills it in (the task keeps no pointer into the launcher).
struct BuildScene {
    std::string gameRoot;
    std::string isoPath;         // the chosen disc image, empty for none
    bool gameBuilt = false;      // the lock is watched while the game is built
    bool installRunning = false; // an update install blocks a build start
    Message discWarning;         // what the disc image warns of (discBuildWarning)
    Confirmation confirm = unarmed(ConfirmKind::discWarning); // the build's, as it stands
};

// How a build script's own failure line starts: a failure whose log ends
// in such a line shows the line alone, rather than saying it twice.
constexpr std::string_view kScriptFailedLead = "Build failed";

// Whether the built game's runner file exists under `gameRoot`.
bool runnerExists(const std::string& gameRoot);

// The file whose lock a running build holds.
std::string buildLockPath(const std::string& gameRoot);
// What a look at the build lock of a game root found.
enum class BuildLockState {
    free,       // no lock file, or nobody holds it
    held,       // a build (of this or another launcher, or processes left of one) holds it
    unreadable, // the lock file is there but cannot be opened or tested
    silent,     // the game folder did not answer in time (probeBuildLockWithin)
};
// What a look at the build lock found; `failure` says why an unreadable
// lock file could not be tested.
struct BuildLockProbe {
    BuildLockState state = BuildLockState::free;
    std::optional<Failure> failure;
};
// Tests the lock without waiting for it.
BuildLockProbe probeBuildLock(const std::string& gameRoot);
// probeBuildLock off the calling thread, waited for at most kFolderAnswerMs.
BuildLockProbe probeBuildLockWithin(const std::string& gameRoot);
// Whether a build of another launcher (or processes left of one) holds
// the lock of `gameRoot`.
bool buildRunsElsewhere(const std::string& gameRoot);

// What a look at the game folder before a build found, and what it made
// ready. Made off the frame (prepareBuildFolder), used on it (startBuild's
// answer, in pollBuild).
struct BuildPrep {
    // The free space and the disc image's size are known, and the space is
    // less than the image.
    bool lowSpace = false;
    uint64_t freeBytes = 0;
    uint64_t imageBytes = 0;
    // The press came within the low-space confirmation window: a low space
    // does not stop it.
    bool lowSpaceConfirmed = false;
    // The build script this system runs, and why it cannot run (none when
    // it can).
    std::string script;
    Message scriptProblem;
    // Another launcher's build (or what is left of one) holds the lock.
    bool heldElsewhere = false;
    int lockFd = -1; // the lock taken for this build, -1 when none was taken
};
// The file-system half of a build start: compares the free space with the
// disc image and, unless that stops the build, checks the build script,
// creates private/, takes the
// build lock (unless `haveLock`: a stopping build of this launcher holds
// it still) and clears a non-regular log. Touches nothing but the folder.
BuildPrep prepareBuildFolder(const std::string& gameRoot, const std::string& isoPath,
                             bool lowSpaceConfirmed, bool haveLock);
// Closes the lock of a prepared build that was never started.
void dropBuildPrep(BuildPrep& prep);

// What the build poll reads from the game folder, off the frame.
struct BuildLook {
    std::string line;        // the log's last non-blank line
    bool almostFull = false; // under kDiskAlmostFullBytes free
};
BuildLook lookAtBuildFolder(const std::string& gameRoot);

// What the end of a build reads from the game folder, off the frame.
struct BuildEnd {
    bool runnerThere = false;       // the built game's runner file exists
    std::string line;               // the log's last non-blank line
    std::optional<Failure> failure; // why the log could not be read, none when it could
    bool fullDisk = false;          // the build ran out of space (buildFailedOnFullDisk)
};
BuildEnd lookAtBuildEnd(const std::string& gameRoot);

// What a first Build press warns of about the disc image (not an Xbox
// image, another disc of the set, cut off, another title); empty for
// nothing, and while the image has not been read.
Message discBuildWarning(const std::optional<DiscIdentity>& identity,
                         std::string_view expectedTitleId);

// Starts the build, or says why not. The game folder is looked at off the
// frame: the build starts (or is refused) in the pollBuild that takes the
// answer, and a folder that gives none within kFolderAnswerMs is reported
// as not answering, nothing started. A press sooner than kConfirmMinGapMs
// after the one that armed the scene's confirmation only says again what
// that one said.
[[nodiscard]] TaskReport startBuild(BuildTask& build, const BuildScene& scene);
// How often the build lock is looked at while the game is built.
constexpr uint64_t kBuildLockLookMs = 1000;
// Keeps build.lockHeldElsewhere up to date: takes the last look's
// answer and, every kBuildLockLookMs while the game is built and no build
// of this launcher runs, starts the next one off the frame (pollBuild does
// this every frame).
void watchBuildLock(BuildTask& build, const BuildScene& scene, uint64_t now);
// Whether one of the build's looks at the game folder that go on without a
// word of their own (the progress line's, the build lock's) has gone
// kFolderAnswerMs without an answer at `now`: the footer then says that the
// folder is not answering, until the look answers. A silent start or end
// reports itself (folderNotAnswering).
bool buildFolderSilent(const BuildTask& build, uint64_t now);
// Whether a build start waits for the game folder's answer.
bool buildStartPending(const BuildTask& build);
// Whether an ended build's report waits for the game folder's answer.
bool buildEndPending(const BuildTask& build);
// Reports the build's end once its child has exited and the game folder
// has said what the build left (read off the frame, so a report may come a
// frame or more after the exit; a folder that says nothing in
// kFolderAnswerMs is reported as not answering). Also watches the builds that are stopping, and
// once a stopped build's grace has passed, sends SIGKILL to what is left of its group.
[[nodiscard]] TaskReport pollBuild(BuildTask& build, const BuildScene& scene);
// Stops the build child and everything in its process group, without
// waiting: SIGTERM to the group and SIGKILL to the lead now, SIGKILL to
// whatever is left of the group after a short grace, seen to by the later
// polls. No message.
void stopBuild(BuildTask& build);
// For shutdown: stops a running build and waits at most `budgetMs` for
// every stopping build to be gone (SIGKILL comes at the end of the grace).
void endStoppingBuilds(BuildTask& build, uint64_t budgetMs);
// stopBuild, said as the answer to a press of Cancel.
[[nodiscard]] TaskReport cancelBuild(BuildTask& build);

// The last non-blank line of a log, read without waiting and only from a
// regular file; `failure` says why the file could not be read (none when
// it could).
struct LastLogLine {
    std::string line;
    std::optional<Failure> failure;
};
LastLogLine readLastLogLine(const std::string& path);
std::string readBuildLogTail(const std::string& gameRoot);
// What a failed build says: its reason, from the log's last line as the
// log viewer shows it (whole: the footer shortens only names in it).
Message buildFailureMessage(const std::string& gameRoot);
// What a finished build says.
Message buildDoneMessage();
// What a build that could not be started says, with the system's reason.
Message buildStartFailedMessage(std::string_view reason);

// The build script this system runs ("build_steamdeck.sh" on SteamOS,
// else "build_game.sh"), by its file name in the game folder.
std::string buildScriptName();
// Why the build script of `gameRoot` cannot run ("build_game.sh is
// missing from the game folder", "... is not executable"), or none when
// it can.
Message buildScriptProblem(const std::string& gameRoot, const std::string& scriptName);

// Whether the os-release file at `path` has a line that is exactly
// "ID=steamos"; a file that cannot be read means no.
bool isSteamOS(const std::string& path);
// The last non-blank line of a piece of build log, trailing spaces, carriage
// returns and line feeds dropped, as a terminal shows it: the text after
// its last carriage return.
std::string lastLogLine(std::string_view bytes);
