#include "tasks/process.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string_view>

#include "core/signals.h"
#include "core/util.h"

namespace {

// Exports the environment the build expects, takes the log path off the
// positional parameters, and runs the script in a new session when setsid
// exists. The paths stay positional parameters, so the shell never re-reads
// them as shell text. What the shell got as its standard input (the lock
// of the game root, or /dev/null) stays open as descriptor 9 in the script
// and everything it starts, so the lock is held while any of them runs.
constexpr const char* kLoggedScriptShell =
    "export PYTHONUNBUFFERED=1 PYTHONIOENCODING=utf-8; log=$1; shift; "
    "if command -v setsid >/dev/null; then "
    "exec setsid \"$@\" 9<&0 >\"$log\" 2>&1 </dev/null; fi; "
    "exec \"$@\" 9<&0 >\"$log\" 2>&1 </dev/null";

// A stream that only names a descriptor, for SDL to give a child as one of
// its standard streams; it reads and writes nothing and closes nothing.
SDL_IOStream* descriptorStream(int fd)
{
    SDL_IOStreamInterface calls;
    SDL_INIT_INTERFACE(&calls);
    calls.close = [](void*) { return true; };
    SDL_IOStream* stream = SDL_OpenIO(&calls, nullptr);
    if (stream != nullptr && !SDL_SetNumberProperty(SDL_GetIOProperties(stream),
                                                    SDL_PROP_IOSTREAM_FILE_DESCRIPTOR_NUMBER, fd)) {
        SDL_CloseIO(stream);
        return nullptr;
    }
    return stream;
}

SDL_Process* createProcess(SDL_PropertiesID props)
{
    SDL_Process* process = nullptr;
    startWithCleanSignals([&] { process = SDL_CreateProcessWithProperties(props); });
    return process;
}

// A child, or SDL's reason for not starting one.
Result<SDL_Process*> startedOrSdlFailure(SDL_Process* process)
{
    if (process == nullptr) {
        return failed<SDL_Process*>(failureSaying(SDL_GetError()));
    }
    return succeeded(process);
}

constexpr std::string_view kBlankBytes = " \r\n";
constexpr uint32_t kReapPollMs = 5;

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

Result<SDL_Process*> startLoggedScript(const std::string& logPath, const std::string& scriptPath,
                                       const std::string& argument, int32_t* pid, int lockFd)
{
    const char* args[] = {
        "/bin/sh",        "-c",   kLoggedScriptShell, "sh", logPath.c_str(), scriptPath.c_str(),
        argument.c_str(), nullptr};
    const SDL_PropertiesID props = SDL_CreateProperties();
    if (props == 0) {
        return startedOrSdlFailure(nullptr);
    }
    SDL_IOStream* lock = lockFd >= 0 ? descriptorStream(lockFd) : nullptr;
    SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_ARGS_POINTER, args);
    if (lock != nullptr) {
        SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDIN_NUMBER,
                              SDL_PROCESS_STDIO_REDIRECT);
        SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_STDIN_POINTER, lock);
    } else {
        SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDIN_NUMBER, SDL_PROCESS_STDIO_NULL);
    }
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDOUT_NUMBER,
                          SDL_PROCESS_STDIO_INHERITED);
    SDL_Process* process = createProcess(props);
    SDL_DestroyProperties(props);
    if (lock != nullptr) {
        SDL_CloseIO(lock);
    }
    if (process != nullptr && pid != nullptr) {
        *pid = static_cast<int32_t>(SDL_GetNumberProperty(SDL_GetProcessProperties(process),
                                                          SDL_PROP_PROCESS_PID_NUMBER, 0));
    }
    return startedOrSdlFailure(process);
}

Result<SDL_Process*> startCapturedScript(const std::string& interpreter,
                                         const std::string& scriptPath, const std::string& verb)
{
    const char* args[] = {interpreter.c_str(), scriptPath.c_str(), verb.c_str(), nullptr};
    SDL_Process* process = nullptr;
    startWithCleanSignals([&] { process = SDL_CreateProcess(args, true); });
    return startedOrSdlFailure(process);
}

std::optional<Message> scriptProblem(const std::string& path, const std::string& name,
                                     bool mustExecute)
{
    const auto saying = [&name](MessageId id) { return Message{id, {textArg("name", name)}}; };
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return saying(errno == ENOENT || errno == ENOTDIR ? MessageId::scriptMissing
                                                          : MessageId::scriptUnreadable);
    }
    if (!S_ISREG(info.st_mode)) {
        return saying(MessageId::scriptNotAFile);
    }
    if (mustExecute && access(path.c_str(), X_OK) != 0) {
        return saying(MessageId::scriptNotExecutable);
    }
    if (!mustExecute && access(path.c_str(), R_OK) != 0) {
        return saying(MessageId::scriptUnreadable);
    }
    return std::nullopt;
}

bool programOnPath(const std::string& program)
{
    const char* path = SDL_getenv("PATH");
    const std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) {
            end = folders.size();
        }
        // An empty entry is the working directory, as the shell takes it.
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + program;
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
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

void killAndReapWithin(SDL_Process* process, uint64_t budgetMs)
{
    SDL_KillProcess(process, true);
    const uint64_t until = SDL_GetTicks() + budgetMs;
    while (!SDL_WaitProcess(process, false, nullptr) && SDL_GetTicks() < until) {
        SDL_Delay(kReapPollMs);
    }
    SDL_DestroyProcess(process);
}

bool processGroupAlive(int32_t pgid)
{
    // Signal 0 checks without signalling; EPERM still means members exist.
    return pgid > 0 && (kill(-pgid, 0) == 0 || errno == EPERM);
}

namespace {

// The fields of /proc/<pid>/stat the launcher reads.
struct ProcessStat {
    std::string name; // the command name (at most 15 bytes)
    char state = 0;
    long parent = 0;
    long group = 0;
};

// false when the process is gone.
bool readProcessStat(const std::string& pid, ProcessStat& out)
{
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string text;
    if (!std::getline(stat, text)) {
        return false;
    }
    // The command name in parentheses may hold anything; the fields after
    // its last ")" are state, parent and group.
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return false;
    }
    out.name = text.substr(open + 1, close - open - 1);
    return std::sscanf(text.c_str() + close + 1, " %c %ld %ld", &out.state, &out.parent,
                       &out.group) == 3;
}

bool isNumber(const std::string& name)
{
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

// SIGKILL to `pid` if it is still a running child of this process named
// `name`. The pid is pinned with a pidfd first, and checked again after:
// the signal reaches that very process or none.
void killOwnChild(const std::string& pid, const char* name)
{
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, std::stol(pid), 0));
    if (fd < 0) {
        return; // gone already
    }
    ProcessStat stat;
    if (readProcessStat(pid, stat) && stat.parent == getpid() && stat.name == name &&
        stat.state != 'Z') {
        syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0);
    }
    close(fd);
}

// Whether a thread of this process has the name `name`.
bool hasThreadNamed(const char* name)
{
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return false;
    }
    bool found = false;
    while (const dirent* entry = readdir(tasks)) {
        ProcessStat stat;
        if (isNumber(entry->d_name) &&
            readProcessStat(std::string("self/task/") + entry->d_name, stat) && stat.name == name) {
            found = true;
            break;
        }
    }
    closedir(tasks);
    return found;
}

} // namespace

void killOwnChildrenNamed(const char* name)
{
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return;
    }
    const long self = getpid();
    while (const dirent* entry = readdir(proc)) {
        ProcessStat stat;
        if (isNumber(entry->d_name) && readProcessStat(entry->d_name, stat) &&
            stat.parent == self && stat.name == name && stat.state != 'Z') {
            killOwnChild(entry->d_name, name);
        }
    }
    closedir(proc);
}

bool waitForThreadToEnd(const char* name, uint64_t budgetMs)
{
    const uint64_t until = SDL_GetTicks() + budgetMs;
    while (hasThreadNamed(name)) {
        if (SDL_GetTicks() >= until) {
            return false;
        }
        SDL_Delay(5);
    }
    return true;
}

bool groupHasLiveMembers(int32_t pgid)
{
    if (!processGroupAlive(pgid)) {
        return false;
    }
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return true; // cannot tell: count it as alive
    }
    bool alive = false;
    while (const dirent* entry = readdir(proc)) {
        ProcessStat stat;
        if (isNumber(entry->d_name) && readProcessStat(entry->d_name, stat) && stat.group == pgid &&
            stat.state != 'Z' && stat.state != 'X') {
            alive = true;
            break;
        }
    }
    closedir(proc);
    return alive;
}
