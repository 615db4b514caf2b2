// The records of the two tasks the player starts: the game build and the
// update. The launcher holds one of each; the tasks layer (tasks/build.h,
// tasks/update.h) is the only code that changes them, and its polls answer
// with what changed (a TaskReport) for the app to apply to the rest.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/folder_job.h"
#include "core/message.h"

struct BuildPrep;
struct BuildLook;
struct BuildEnd;

// A build that was stopped and whose processes are not all gone yet: the
// frame loop watches it without waiting (see pollBuild).
struct StoppingBuild {
    SDL_Process* lead = nullptr; // the build's first process, nullptr once reaped
    int32_t group = 0;           // its process group, 0 when unknown
    uint64_t killAt = 0;         // when what is left of the group gets SIGKILL
    bool killed = false;         // that SIGKILL was sent
};

struct BuildTask {
    SDL_Process* process = nullptr; // nullptr while no build runs
    int32_t pid = 0;                // its process group, 0 when unknown
    uint64_t startedAt = 0;
    uint64_t nextPoll = 0; // when the progress line is next read from the log
    // The progress panel's line while the build runs: the time and the
    // log's news as of the last refresh.
    Message progressLine;
    // The game folder's file system had under kDiskAlmostFullBytes free at
    // the last progress refresh.
    bool diskAlmostFull = false;
    // private/build.lock, locked while a build of this launcher runs or
    // stops (-1 when not held). The build's processes hold it too, so
    // another launcher in the same game root sees a build running for as
    // long as any of them is left.
    int lockFd = -1;
    std::vector<StoppingBuild> stopping;
    // A build start's look at the game folder (free space, private/, the
    // lock), off the frame; nullptr while none waits for its answer.
    std::shared_ptr<FolderJob<BuildPrep>> prep;
    // The progress line's look at the log and the free space, off the
    // frame; nullptr while none is under way.
    std::shared_ptr<FolderJob<BuildLook>> look;
    std::string logLine;       // the log's last line as the last look found it
    bool folderSilent = false; // the last look has not answered in time
    // An ended build's look at what it left (the runner, the log's last
    // line), off the frame; nullptr while none waits. The child's exit code
    // waits with it.
    std::shared_ptr<FolderJob<BuildEnd>> end;
    int exitCode = 0;
    // The build lock of the game folder as the last look found it, looked
    // at off the frame every kBuildLockLookMs while the game is built: held
    // by another launcher's build (or what is left of one), PLAY shows as
    // unavailable. A game start looks again itself.
    bool lockHeldElsewhere = false;
    std::shared_ptr<FolderJob<bool>> lockLook;
    uint64_t nextLockLook = 0;
};

struct UpdateTask {
    std::string latestVersion;      // a newer release found, empty for none
    Message updateMessage;          // the last check or install report, none for none
    SDL_Process* process = nullptr; // nullptr while no check or install runs
    bool installing = false;        // the running child installs rather than checks
    bool atStartup = false;         // the running check was started by the launch
    // What the running update child has printed so far, drained every
    // frame so a chatty script never blocks on a full pipe; only the tail
    // is kept, since just the last line counts.
    std::string output;
    Message progressLine; // the progress panel's line while an install runs
    // What a finished install said ("Updated to 1.1.0; reopen ..."); none
    // until one installed a release. The built game is the old release's
    // and this launcher too: starting is refused with it until the
    // launcher is opened again.
    Message installed;
};
