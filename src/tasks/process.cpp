#include "tasks/process.h"

#include <signal.h>

#include <array>
#include <cerrno>
#include <string_view>

#include "core/util.h"

namespace {

// Exports the environment the build expects, takes the log path off the
// positional parameters, and runs the script in a new session when setsid
// exists. The paths stay positional parameters, so the shell never re-reads
// them as shell text.
constexpr const char* kLoggedScriptShell =
    "export PYTHONUNBUFFERED=1 PYTHONIOENCODING=utf-8; log=$1; shift; "
    "if command -v setsid >/dev/null; then exec setsid \"$@\" >\"$log\" 2>&1 </dev/null; fi; "
    "exec \"$@\" >\"$log\" 2>&1 </dev/null";

constexpr std::string_view kBlankBytes = " \r\n";

// Appends what a non-blocking read finds, up to `maxBytes`; stops as soon
// as nothing more has arrived or the pipe is closed.
void readAvailable(SDL_IOStream* out, std::string& tail, size_t maxBytes)
{
    std::array<char, 65536> chunk;
    size_t total = 0;
    while (total < maxBytes) {
        const size_t got = SDL_ReadIO(out, chunk.data(), chunk.size());
        if (got == 0) {
            return;
        }
        total += got;
        tail.append(chunk.data(), got);
        trimOutputTail(tail);
    }
}

} // namespace

SDL_Process* startLoggedScript(const std::string& logPath, const std::string& scriptPath,
                               const std::string& argument, int32_t* pid)
{
    const char* args[] = {
        "/bin/sh",        "-c",   kLoggedScriptShell, "sh", logPath.c_str(), scriptPath.c_str(),
        argument.c_str(), nullptr};
    SDL_Process* process = SDL_CreateProcess(args, false);
    if (process != nullptr && pid != nullptr) {
        *pid = static_cast<int32_t>(SDL_GetNumberProperty(SDL_GetProcessProperties(process),
                                                          SDL_PROP_PROCESS_PID_NUMBER, 0));
    }
    return process;
}

SDL_Process* startCapturedScript(const std::string& interpreter, const std::string& scriptPath,
                                 const std::string& verb)
{
    const char* args[] = {interpreter.c_str(), scriptPath.c_str(), verb.c_str(), nullptr};
    return SDL_CreateProcess(args, true);
}

bool pollProcess(SDL_Process* process, int* exitCode)
{
    *exitCode = 0;
    return SDL_WaitProcess(process, false, exitCode);
}

void trimOutputTail(std::string& text)
{
    if (text.size() <= 2 * kOutputTailBytes) {
        return;
    }
    // Blank bytes behind the last non-blank one matter only as far as they
    // end its line; keep a line feed and the spaces that may start the next.
    const size_t last = text.find_last_not_of(kBlankBytes);
    const size_t blankStart = last == std::string::npos ? 0 : last + 1;
    std::string blanks = text.substr(blankStart);
    const size_t lineFeed = blanks.rfind('\n');
    if (lineFeed != std::string::npos) {
        blanks.erase(0, lineFeed);
    }
    if (blanks.size() > kOutputTailBytes) {
        // Keep the line feed that ends the last line, so that later output
        // never joins onto it.
        const bool endsLine = blanks.front() == '\n';
        blanks.erase(0, blanks.size() - kOutputTailBytes);
        if (endsLine) {
            blanks.front() = '\n';
        }
    }
    text.resize(blankStart);
    if (text.size() > kOutputTailBytes) {
        text.erase(0, text.size() - kOutputTailBytes);
        dropLeadingContinuationBytes(text);
    }
    text += blanks;
}

void drainOutput(SDL_Process* process, std::string& tail, size_t maxBytes)
{
    SDL_IOStream* out = SDL_GetProcessOutput(process);
    if (out != nullptr) {
        readAvailable(out, tail, maxBytes);
    }
}

std::string collectOutput(SDL_Process* process)
{
    // The child has ended, so everything it wrote is already in the pipe.
    // Whatever is not there yet could only come from a process it left
    // behind, which the launcher does not wait for.
    std::string rest;
    drainOutput(process, rest, kFinalReadBytes);
    SDL_DestroyProcess(process);
    return rest;
}

void killAndReap(SDL_Process* process)
{
    SDL_KillProcess(process, true);
    SDL_WaitProcess(process, true, nullptr);
    SDL_DestroyProcess(process);
}

void signalProcessGroup(int32_t pid)
{
    // The signal is given as "-TERM": procps kill rejects "-s TERM"
    // followed by a negative process-group id and then signals nothing.
    const std::string group = "-" + std::to_string(pid);
    const char* args[] = {"kill", "-TERM", "--", group.c_str(), nullptr};
    SDL_Process* kill = SDL_CreateProcess(args, false);
    if (kill == nullptr) {
        return; // the forced kill of the lead process still follows
    }
    SDL_WaitProcess(kill, true, nullptr);
    SDL_DestroyProcess(kill);
}

bool processGroupAlive(int32_t pgid)
{
    // Signal 0 checks without signalling; EPERM still means members exist.
    return pgid > 0 && (kill(-pgid, 0) == 0 || errno == EPERM);
}

void killProcessGroupAfterGrace(int32_t pgid, uint64_t graceMs)
{
    if (pgid <= 0) {
        return;
    }
    // A group whose members are all gone has no id any more and cannot be
    // reused while any remain, so the SIGKILL below reaches only what is
    // left of this build.
    const uint64_t until = SDL_GetTicks() + graceMs;
    while (processGroupAlive(pgid) && SDL_GetTicks() < until) {
        SDL_Delay(kGroupPollMs);
    }
    if (processGroupAlive(pgid)) {
        kill(-pgid, SIGKILL);
    }
}
