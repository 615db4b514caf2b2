// Child processes: started, polled and stopped through SDL's process
// functions, always from the main loop's thread.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <string>

struct Launcher;

// Runs `scriptPath argument` through /bin/sh in a session of its own, with
// its output and errors in `logPath`. On success *pid is the child's pid.
SDL_Process* startLoggedScript(const std::string& logPath, const std::string& scriptPath,
                               const std::string& argument, int32_t* pid);
// Runs `interpreter scriptPath verb` with its standard output captured.
SDL_Process* startCapturedScript(const std::string& interpreter, const std::string& scriptPath,
                                 const std::string& verb);
// Non-blocking: true when the child has ended, with its exit code.
bool pollProcess(SDL_Process* process, int* exitCode);
// Reads the rest of the child's output and releases the child.
std::string collectOutput(SDL_Process* process);
void killAndReap(SDL_Process* process);
void stopBuild(Launcher& launcher);
