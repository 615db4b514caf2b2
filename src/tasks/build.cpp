#include "tasks/build.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/launcher.h"
#include "core/navigation.h"
#include "core/text_cells.h"
#include "core/util.h"
#include "tasks/build_log.h"
#include "tasks/disc_texts.h"
#include "tasks/disk_space.h"
#include "tasks/process.h"

namespace {

constexpr uint64_t kRefreshMs = 500;
constexpr off_t kLogTailBytes = 4096;
// The longest progress line, in cells: wider than the panel's widest text.
constexpr size_t kProgressCells = 60;
// How long the processes of a stopped build have between SIGTERM and
// SIGKILL, and how long they are watched after the SIGKILL.
constexpr uint64_t kGroupGraceMs = 500;
constexpr uint32_t kStopPollMs = 10;

void releaseBuildLock(Launcher& launcher)
{
    if (launcher.buildLockFd >= 0 && launcher.buildProcess == nullptr &&
        launcher.stoppingBuilds.empty()) {
        close(launcher.buildLockFd);
        launcher.buildLockFd = -1;
    }
}

// Locks private/build.lock for a build of this launcher. False when another
// launcher's build (or what is left of one) holds it. A lock file that
// cannot be made or locked at all does not stop the build: the shell then
// reports what is wrong with private/ in the log's place.
bool takeBuildLock(Launcher& launcher)
{
    if (launcher.buildLockFd >= 0) {
        return true; // still ours, from a build that is stopping
    }
    const int fd = open(buildLockPath(launcher.gameRoot).c_str(),
                        O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) {
        return true;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool heldElsewhere = errno == EWOULDBLOCK;
        close(fd);
        return !heldElsewhere;
    }
    launcher.buildLockFd = fd;
    return true;
}

// One look at a stopped build; true once nothing of it is left to watch:
// its lead is reaped and its group is empty, or has had its SIGKILL.
bool watchStoppingBuild(StoppingBuild& stopping, uint64_t now)
{
    if (stopping.lead != nullptr && SDL_WaitProcess(stopping.lead, false, nullptr)) {
        SDL_DestroyProcess(stopping.lead);
        stopping.lead = nullptr;
    }
    // The lead's pid is the group's id. While the lead is not reaped, and
    // after that while any member is left (a zombie too), the id cannot be
    // reused, so the signal below reaches nothing but this build.
    const bool membersLeft = processGroupAlive(stopping.group);
    if (!stopping.killed && now >= stopping.killAt) {
        if (membersLeft) {
            kill(-stopping.group, SIGKILL);
        }
        stopping.killed = true;
    }
    return stopping.lead == nullptr && (!membersLeft || stopping.killed);
}

void watchStoppingBuilds(Launcher& launcher)
{
    if (launcher.stoppingBuilds.empty()) {
        return;
    }
    const uint64_t now = ticksNow();
    std::erase_if(launcher.stoppingBuilds,
                  [now](StoppingBuild& stopping) { return watchStoppingBuild(stopping, now); });
    releaseBuildLock(launcher);
}

TaskReport finishBuild(Launcher& launcher, int exitCode)
{
    SDL_DestroyProcess(launcher.buildProcess);
    launcher.buildProcess = nullptr;
    launcher.progressLine.clear();
    launcher.exitArmed = false;
    launcher.diskAlmostFull = false;
    releaseBuildLock(launcher);
    launcher.gameBuilt = runnerExists(launcher.gameRoot);
    if (exitCode == 0) {
        return {TaskNews::buildDone, buildDoneMessage()};
    }
    return {TaskNews::buildFailed, buildFailureMessage(launcher)};
}

std::string elapsedText(uint64_t ms)
{
    const unsigned long long seconds = ms / 1000;
    char text[48];
    std::snprintf(text, sizeof text, "%02llu:%02llu ", seconds / 60, seconds % 60);
    return text;
}

void refreshProgress(Launcher& launcher, uint64_t now)
{
    launcher.nextBuildPoll = now + kRefreshMs;
    const uint64_t elapsed = now >= launcher.buildStartedAt ? now - launcher.buildStartedAt : 0;
    // The news shown as the log viewer shows it (no colour codes, tabs as
    // spaces), and with its end, where a count or percentage stands.
    const std::string lead = std::string(kBuildingLead) + elapsedText(elapsed);
    const size_t room = kProgressCells - textCells(lead);
    launcher.progressLine = lead + keepEnd(terminalLine(readBuildLogTail(launcher)), room);
    launcher.diskAlmostFull = diskAlmostFull(launcher.gameRoot);
}

std::string problemText(int error)
{
    return std::strerror(error);
}

// The shell's redirection into the log follows a link (truncating its
// target) and blocks on a FIFO. A link, FIFO, socket or device at the log
// path is removed first, the entry itself and never what it points to, so
// the redirection creates a fresh regular file. A directory is left: the
// build then fails with the shell's reason in the log's place.
void clearNonRegularLog(const std::string& logPath)
{
    struct stat info {};
    if (lstat(logPath.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        unlink(logPath.c_str());
    }
}

} // namespace

size_t progressLeadBytes(std::string_view line)
{
    if (!line.starts_with(kBuildingLead)) {
        return 0;
    }
    const size_t timeEnd = line.find(' ', kBuildingLead.size());
    return timeEnd == std::string_view::npos ? 0 : timeEnd + 1;
}

std::string buildLockPath(const std::string& gameRoot)
{
    return gameRoot + "/private/build.lock";
}

bool buildRunsElsewhere(const std::string& gameRoot)
{
    const int fd =
        open(buildLockPath(gameRoot).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    // A shared lock conflicts only with a build's exclusive one, so this
    // look never makes another launcher's build start fail.
    const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

bool runnerExists(const std::string& gameRoot)
{
    return pathExists(gameRoot + "/build/recomp-program/recomp_program_runner");
}

bool isSteamOS(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line == "ID=steamos") {
            return true;
        }
    }
    return false;
}

std::string lastLogLine(std::string_view bytes)
{
    // A line redrawn with carriage returns (a progress bar) reads as a
    // terminal shows it: its last piece. Blank pieces behind it, such as
    // the empty one after a bar that ends in a carriage return, do not
    // count.
    const std::string line = lastNonBlankLine(bytes);
    const size_t lastReturn = line.rfind('\r');
    return lastReturn == std::string::npos ? line : line.substr(lastReturn + 1);
}

std::string buildWarnings(const Launcher& launcher)
{
    std::string disc;
    if (launcher.isoIdentity) {
        disc = discWarningText(*launcher.isoIdentity, launcher.expectedTitleId);
    }
    const std::string space = lowSpaceWarning(launcher);
    if (disc.empty() || space.empty()) {
        return disc + space;
    }
    // Both: one second press answers both, so both are said.
    return disc + ". " + space;
}

bool confirmBuild(Launcher& launcher, const std::string& warning)
{
    if (warning.empty()) {
        return true;
    }
    if (confirmationArmed(launcher.buildConfirm)) {
        launcher.buildConfirm = PendingConfirmation{};
        return true;
    }
    launcher.buildConfirm = PendingConfirmation{ticksNow() + kBuildConfirmMs, warning};
    return false;
}

TaskReport startBuild(Launcher& launcher)
{
    if (launcher.buildProcess != nullptr) {
        return {};
    }
    if (installRunning(launcher)) {
        return taskSays(kWaitForUpdate);
    }
    if (launcher.isoPath.empty()) {
        return taskSays("Choose your Disc 2 ISO first");
    }
    if (std::string warning = buildWarnings(launcher); !confirmBuild(launcher, warning)) {
        return taskSays(std::move(warning));
    }
    // A script that cannot run is said before anything starts, so no log
    // is written and the reason is not left for the log to tell.
    const std::string script = buildScriptName();
    if (std::string problem = buildScriptProblem(launcher.gameRoot, script); !problem.empty()) {
        return taskSays(std::move(problem));
    }
    SDL_CreateDirectory((launcher.gameRoot + "/private").c_str());
    if (!takeBuildLock(launcher)) {
        return taskSays(kBuildRunsElsewhere);
    }
    const std::string logPath = buildLogPath(launcher.gameRoot);
    clearNonRegularLog(logPath);
    int32_t pid = 0;
    SDL_Process* process = startLoggedScript(logPath, launcher.gameRoot + "/" + script,
                                             launcher.isoPath, &pid, launcher.buildLockFd);
    if (process == nullptr) {
        std::string refusal = buildStartFailedMessage(SDL_GetError());
        releaseBuildLock(launcher);
        return taskSays(std::move(refusal));
    }
    launcher.buildProcess = process;
    launcher.buildPid = pid;
    launcher.buildStartedAt = ticksNow();
    launcher.exitArmed = false;
    launcher.progressLine = std::string(kBuildingLead) + "00:00 Starting...";
    return {TaskNews::started, {}};
}

TaskReport pollBuild(Launcher& launcher)
{
    watchStoppingBuilds(launcher);
    if (launcher.buildProcess == nullptr) {
        return {};
    }
    int exitCode = 0;
    if (pollProcess(launcher.buildProcess, &exitCode)) {
        return finishBuild(launcher, exitCode);
    }
    const uint64_t now = ticksNow();
    if (launcher.exitArmed && now >= launcher.exitArmedUntil) {
        launcher.exitArmed = false;
    }
    if (now >= launcher.nextBuildPoll) {
        refreshProgress(launcher, now);
    }
    return {};
}

void stopBuild(Launcher& launcher)
{
    if (launcher.buildProcess == nullptr) {
        return;
    }
    StoppingBuild stopping;
    stopping.lead = launcher.buildProcess;
    stopping.group = launcher.buildPid;
    stopping.killAt = ticksNow() + kGroupGraceMs;
    if (stopping.group > 0) {
        kill(-stopping.group, SIGTERM);
    }
    SDL_KillProcess(stopping.lead, true);
    launcher.stoppingBuilds.push_back(stopping);
    launcher.buildProcess = nullptr;
    launcher.progressLine.clear();
    launcher.exitArmed = false;
    launcher.diskAlmostFull = false;
}

void endStoppingBuilds(Launcher& launcher, uint64_t budgetMs)
{
    stopBuild(launcher);
    const uint64_t until = SDL_GetTicks() + budgetMs;
    while (!launcher.stoppingBuilds.empty() && SDL_GetTicks() < until) {
        watchStoppingBuilds(launcher);
        // Members that died of their SIGTERM stay zombies until init reaps
        // them, which can take seconds; they are gone in every way that
        // matters, so the wait ends once no member is alive.
        std::erase_if(launcher.stoppingBuilds, [](const StoppingBuild& stopping) {
            return stopping.lead == nullptr && !groupHasLiveMembers(stopping.group);
        });
        if (!launcher.stoppingBuilds.empty()) {
            SDL_Delay(kStopPollMs);
        }
    }
    for (StoppingBuild& stopping : launcher.stoppingBuilds) {
        // Still unreaped, the lead keeps the group's id from being reused.
        if (stopping.lead != nullptr) {
            if (stopping.group > 0) {
                kill(-stopping.group, SIGKILL);
            }
            SDL_DestroyProcess(stopping.lead);
        }
    }
    launcher.stoppingBuilds.clear();
    releaseBuildLock(launcher);
}

TaskReport cancelBuild(Launcher& launcher)
{
    stopBuild(launcher);
    return taskSays("Build cancelled");
}

LastLogLine readLastLogLine(const std::string& path)
{
    LastLogLine tail;
    // A FIFO (or a device) left at the log's path would otherwise hold the
    // frame until someone writes to it.
    const OpenedFile opened = openRegularFile(path);
    const int fd = opened.fd;
    const struct stat& info = opened.info;
    if (fd < 0) {
        tail.problem = opened.error != 0       ? problemText(opened.error)
                       : S_ISDIR(info.st_mode) ? problemText(EISDIR)
                                               : "not a regular file";
        return tail;
    }
    if (info.st_size > 0) {
        const off_t start = info.st_size > kLogTailBytes ? info.st_size - kLogTailBytes : 0;
        std::string bytes(static_cast<size_t>(info.st_size - start), '\0');
        const ssize_t got = pread(fd, bytes.data(), bytes.size(), start);
        bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
        if (start > 0) {
            dropLeadingContinuationBytes(bytes); // the window may open inside a character
        }
        tail.line = lastLogLine(bytes);
    }
    close(fd);
    return tail;
}

std::string readBuildLogTail(const Launcher& launcher)
{
    return readLastLogLine(buildLogPath(launcher.gameRoot)).line;
}

std::string buildFailureMessage(const Launcher& launcher)
{
    const LastLogLine tail = readLastLogLine(buildLogPath(launcher.gameRoot));
    if (buildFailedOnFullDisk(launcher.gameRoot, tail.line)) {
        return std::string(kBuildFailedLead) + ": the disk is full";
    }
    // A log that cannot be read says why instead of leaving the reason empty.
    const std::string line = !tail.problem.empty() ? "log: " + tail.problem
                             : tail.line.empty()   ? "the log is empty"
                                                   : terminalLine(tail.line);
    return line.starts_with(kBuildFailedLead) ? line : std::string(kBuildFailedLead) + ": " + line;
}

std::string buildDoneMessage()
{
    return std::string("Build complete. Choose Play (or press ") + kPlayKeyName + ") to start";
}

std::string buildStartFailedMessage(std::string_view reason)
{
    return "Cannot start the build: " + std::string(reason);
}

std::string buildScriptName()
{
    return isSteamOS("/etc/os-release") ? "build_steamdeck.sh" : "build_game.sh";
}

std::string buildScriptProblem(const std::string& gameRoot, const std::string& scriptName)
{
    return scriptProblem(gameRoot + "/" + scriptName, scriptName, "the game folder");
}
