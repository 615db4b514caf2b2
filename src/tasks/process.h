// Child processes: started, polled and stopped through SDL's process
// functions, always from the main loop's thread.
#pragma once

#include <SDL3/SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Runs `scriptPath argument` through /bin/sh in a session of its own, with
// its output and errors in `logPath`. On success *pid is the child's pid.
SDL_Process* startLoggedScript(const std::string& logPath, const std::string& scriptPath,
                               const std::string& argument, int32_t* pid);
// Runs `interpreter scriptPath verb` with its standard output captured.
SDL_Process* startCapturedScript(const std::string& interpreter, const std::string& scriptPath,
                                 const std::string& verb);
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
// Sends SIGTERM to the process group `pid` through the system kill
// program and waits for kill to finish; a kill that cannot start is
// skipped.
void signalProcessGroup(int32_t pid);
// Whether any process (a zombie included) is still in group `pgid`.
bool processGroupAlive(int32_t pgid);
// Waits up to `graceMs` for group `pgid` to empty after its SIGTERM, then
// sends SIGKILL to whatever is left: a process that ignores SIGTERM must
// not outlive a cancelled build. Bounded, so the frame loop never hangs.
void killProcessGroupAfterGrace(int32_t pgid, uint64_t graceMs);
constexpr uint64_t kGroupGraceMs = 500;
constexpr uint32_t kGroupPollMs = 5;

// How much of a captured output is kept: the last line is all that counts.
constexpr size_t kOutputTailBytes = 8192;
// Bytes read from an output pipe per frame, and after the child has ended.
constexpr size_t kDrainBytesPerFrame = 1 << 20;
constexpr size_t kFinalReadBytes = 1 << 20;
// Shortens `text` once it is well over kOutputTailBytes, keeping what its
// last non-blank line needs.
void trimOutputTail(std::string& text);
