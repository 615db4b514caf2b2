// Child processes: started, polled and stopped through SDL's process
// functions, always from the main loop's thread.
#pragma once

#include <SDL3/SDL.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/failure.h"
#include "core/message.h"

// Runs `scriptPath argument` through /bin/sh in a session of its own, with
// its output and errors in `logPath`. On success *pid is the child's pid.
// `lockFd` (when not -1) is a locked file that the script and everything it
// starts keep open, so the lock lasts as long as any of them runs.
// Children start with the default action for every signal and an empty
// signal mask. A child that cannot be started fails with SDL's reason.
Result<SDL_Process*> startLoggedScript(const std::string& logPath, const std::string& scriptPath,
                                       const std::string& argument, int32_t* pid, int lockFd = -1);
// Runs `interpreter scriptPath verb` with its standard output captured.
Result<SDL_Process*> startCapturedScript(const std::string& interpreter,
                                         const std::string& scriptPath, const std::string& verb);
// Why the script at `path` cannot be run, in words that name it by
// `name`, which the game folder should hold: "NAME is missing from the
// game folder", "NAME is not a file", "NAME is not executable" (when
// `mustExecute`), "NAME cannot be read"; nothing when it can be run.
std::optional<Message> scriptProblem(const std::string& path, const std::string& name,
                                     bool mustExecute = true);
// Whether `program` is found as an executable file in a folder of PATH.
bool programOnPath(const std::string& program);

// Non-blocking: true when the child has ended, with its exit code.
bool pollProcess(SDL_Process* process, int* exitCode);
// Reads what has arrived on the child's output pipe without waiting, and
// appends it to `tail`, of which only a bounded end is kept (see
// trimOutputTail). At most `maxBytes` are read in one call.
void drainOutput(SDL_Process* process, std::string& tail, size_t maxBytes);
// Reads the rest of the child's output and releases the child. Called once
// the child has ended; it never waits for the pipe to close, so a process
// the child left behind holding the pipe cannot stall the caller.
std::string collectOutput(SDL_Process* process);
void killAndReap(SDL_Process* process);
// SIGKILL to the one child, then its reap, waiting at most `budgetMs` (a
// child stuck in the kernel is released unreaped), then its release.
void killAndReapWithin(SDL_Process* process, uint64_t budgetMs);
// Whether any process (a zombie included) is still in group `pgid`.
bool processGroupAlive(int32_t pgid);
// Whether a process of group `pgid` is still running (zombies do not
// count). Reads the whole process table: for shutdown, not for frames.
bool groupHasLiveMembers(int32_t pgid);

// Sends SIGKILL to every running child of this process whose command name
// (as /proc shows it) is `name`, touching no other process.
void killOwnChildrenNamed(const char* name);
// Waits at most `budgetMs` until no thread of this process is named `name`;
// false when one still is.
bool waitForThreadToEnd(const char* name, uint64_t budgetMs);

// How much of a captured output is kept: the last line is all that counts.
constexpr size_t kOutputTailBytes = 8192;
// Bytes read from an output pipe per frame, and after the child has ended.
constexpr size_t kDrainBytesPerFrame = 1 << 20;
constexpr size_t kFinalReadBytes = 1 << 20;
// Shortens `text` once it is well over kOutputTailBytes, keeping what its
// last non-blank line needs.
void trimOutputTail(std::string& text);
