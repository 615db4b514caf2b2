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
#include <optional>

#include "core/folder_job.h"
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
    // A build start that is looking at the folder counts on the lock
    // being held still.
    if (launcher.buildLockFd >= 0 && launcher.buildProcess == nullptr &&
        launcher.stoppingBuilds.empty() && launcher.buildPrep == nullptr) {
        close(launcher.buildLockFd);
        launcher.buildLockFd = -1;
    }
}

// Locks private/build.lock for a build. False when another launcher's
// build (or what is left of one) holds it. A lock file that cannot be made
// or locked at all does not stop the build (`fd` stays -1): the shell then
// reports what is wrong with private/ in the log's place.
bool takeBuildLock(const std::string& gameRoot, int& fd)
{
    fd = open(buildLockPath(gameRoot).c_str(),
              O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) {
        return true;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool heldElsewhere = errno == EWOULDBLOCK;
        close(fd);
        fd = -1;
        return !heldElsewhere;
    }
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

// What a failed build says, from what it left: its reason, from the log's
// last line as the log viewer shows it (whole: the footer shortens only
// names in it).
std::string failureMessageOf(const BuildEnd& end)
{
    if (end.fullDisk) {
        return std::string(kBuildFailedLead) + ": the disk is full";
    }
    // A log that cannot be read says why instead of leaving the reason empty.
    const std::string line = !end.problem.empty() ? "log: " + end.problem
                             : end.line.empty()   ? "the log is empty"
                                                  : terminalLine(end.line);
    return line.starts_with(kBuildFailedLead) ? line : std::string(kBuildFailedLead) + ": " + line;
}

// A build that ended or stopped: the look for its progress line is let go.
void forgetBuildLook(Launcher& launcher)
{
    abandonFolderJob(launcher.buildLook);
    launcher.buildLogLine.clear();
}

// The report of an ended build, from what the folder said it left.
TaskReport reportBuildEnd(Launcher& launcher, const BuildEnd& end)
{
    launcher.gameBuilt = end.runnerThere;
    if (launcher.buildExitCode == 0) {
        return {TaskNews::buildDone, buildDoneMessage()};
    }
    return {TaskNews::buildFailed, failureMessageOf(end)};
}

// The build's child has exited: it is released at once, and what it left
// is read off the frame.
TaskReport finishBuild(Launcher& launcher, int exitCode)
{
    SDL_DestroyProcess(launcher.buildProcess);
    launcher.buildProcess = nullptr;
    launcher.progressLine.clear();
    launcher.exitArmed = false;
    launcher.diskAlmostFull = false;
    forgetBuildLook(launcher);
    releaseBuildLock(launcher);
    launcher.buildExitCode = exitCode;
    const std::string root = launcher.gameRoot;
    launcher.buildEnd =
        startFolderJob<BuildEnd>([root] { return lookAtBuildEnd(root); }, ticksNow());
    if (launcher.buildEnd == nullptr) {
        return reportBuildEnd(launcher, lookAtBuildEnd(root)); // no thread: read here
    }
    return {};
}

// Takes what the folder said an ended build left, or reports a folder that
// said nothing in time (the built flag then stays as it was).
TaskReport pollBuildEnd(Launcher& launcher)
{
    if (std::optional<BuildEnd> end = takeFolderAnswer(*launcher.buildEnd)) {
        launcher.buildEnd.reset();
        return reportBuildEnd(launcher, *end);
    }
    if (folderJobSilent(*launcher.buildEnd, ticksNow())) {
        abandonFolderJob(launcher.buildEnd);
        return taskSays(kFolderNotAnswering);
    }
    return {};
}

std::string elapsedText(uint64_t ms)
{
    const unsigned long long seconds = ms / 1000;
    char text[48];
    std::snprintf(text, sizeof text, "%02llu:%02llu ", seconds / 60, seconds % 60);
    return text;
}

// Takes the answer of the look at the folder the progress line reads, if
// it has come; a look that has not answered in kFolderAnswerMs shows as
// the folder not answering until one does. True when the line changed.
bool takeBuildLook(Launcher& launcher, uint64_t now)
{
    if (launcher.buildLook == nullptr) {
        return false;
    }
    if (std::optional<BuildLook> look = takeFolderAnswer(*launcher.buildLook)) {
        launcher.buildLogLine = std::move(look->line);
        launcher.diskAlmostFull = look->almostFull;
        launcher.buildLook.reset();
        return true;
    }
    if (folderJobSilent(*launcher.buildLook, now) && launcher.buildLogLine != kFolderNotAnswering) {
        launcher.buildLogLine = kFolderNotAnswering;
        return true;
    }
    return false;
}

void showProgress(Launcher& launcher, uint64_t now)
{
    const uint64_t elapsed = now >= launcher.buildStartedAt ? now - launcher.buildStartedAt : 0;
    // The news shown as the log viewer shows it (no colour codes, tabs as
    // spaces), and with its end, where a count or percentage stands.
    const std::string lead = std::string(kBuildingLead) + elapsedText(elapsed);
    const size_t room = kProgressCells - textCells(lead);
    launcher.progressLine = lead + keepEnd(terminalLine(launcher.buildLogLine), room);
}

// Every kRefreshMs the progress line's time moves on and the folder is
// asked for the log's last line again, off the frame and one look at a
// time; the line shows each answer as it comes.
void refreshProgress(Launcher& launcher, uint64_t now)
{
    const bool answered = takeBuildLook(launcher, now);
    if (now < launcher.nextBuildPoll) {
        if (answered) {
            showProgress(launcher, now);
        }
        return;
    }
    launcher.nextBuildPoll = now + kRefreshMs;
    if (launcher.buildLook == nullptr) {
        const std::string root = launcher.gameRoot;
        launcher.buildLook =
            startFolderJob<BuildLook>([root] { return lookAtBuildFolder(root); }, now);
    }
    showProgress(launcher, now);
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

BuildLockState probeBuildLock(const std::string& gameRoot, std::string* problem)
{
    const int fd =
        open(buildLockPath(gameRoot).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        // No lock file (or no private folder): no build was ever started here.
        if (errno == ENOENT || errno == ENOTDIR) {
            return BuildLockState::free;
        }
        if (problem != nullptr) {
            *problem = problemText(errno);
        }
        return BuildLockState::unreadable;
    }
    // A shared lock conflicts only with a build's exclusive one, so this
    // look never makes another launcher's build start fail.
    BuildLockState state = BuildLockState::free;
    if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            state = BuildLockState::held;
        } else {
            state = BuildLockState::unreadable;
            if (problem != nullptr) {
                *problem = problemText(errno);
            }
        }
    }
    close(fd);
    return state;
}

BuildLockState probeBuildLockWithin(const std::string& gameRoot, std::string* problem)
{
    struct Probe {
        BuildLockState state;
        std::string problem;
    };
    const std::optional<Probe> probe = answerWithin<Probe>([gameRoot] {
        Probe p;
        p.state = probeBuildLock(gameRoot, &p.problem);
        return p;
    });
    if (!probe) {
        return BuildLockState::silent;
    }
    if (problem != nullptr) {
        *problem = probe->problem;
    }
    return probe->state;
}

bool buildRunsElsewhere(const std::string& gameRoot)
{
    return probeBuildLock(gameRoot) == BuildLockState::held;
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

BuildPrep prepareBuildFolder(const std::string& gameRoot, const std::string& isoPath,
                             bool lowSpaceConfirmed, bool haveLock)
{
    BuildPrep prep;
    prep.lowSpaceConfirmed = lowSpaceConfirmed;
    prep.lowSpace = freeBytesAt(gameRoot, &prep.freeBytes) &&
                    imageFileSize(isoPath, &prep.imageBytes) && prep.freeBytes < prep.imageBytes;
    if (prep.lowSpace && !lowSpaceConfirmed) {
        return prep; // refused: nothing is made ready
    }
    // A script that cannot run is said before anything starts, so no log
    // is written and the reason is not left for the log to tell.
    prep.script = buildScriptName();
    prep.scriptProblem = buildScriptProblem(gameRoot, prep.script);
    if (!prep.scriptProblem.empty()) {
        return prep;
    }
    mkdir((gameRoot + "/private").c_str(), 0755); // an existing one is fine
    if (!haveLock && !takeBuildLock(gameRoot, prep.lockFd)) {
        prep.heldElsewhere = true;
        return prep;
    }
    clearNonRegularLog(buildLogPath(gameRoot));
    return prep;
}

void dropBuildPrep(BuildPrep& prep)
{
    if (prep.lockFd >= 0) {
        close(prep.lockFd);
        prep.lockFd = -1;
    }
}

BuildEnd lookAtBuildEnd(const std::string& gameRoot)
{
    BuildEnd end;
    end.runnerThere = runnerExists(gameRoot);
    const LastLogLine tail = readLastLogLine(buildLogPath(gameRoot));
    end.line = tail.line;
    end.problem = tail.problem;
    end.fullDisk = buildFailedOnFullDisk(gameRoot, tail.line);
    return end;
}

BuildLook lookAtBuildFolder(const std::string& gameRoot)
{
    BuildLook look;
    look.line = readLastLogLine(buildLogPath(gameRoot)).line;
    look.almostFull = diskAlmostFull(gameRoot);
    return look;
}

namespace {

// The frame half of a build start, once the folder has answered: the
// refusals it found, else the script started.
TaskReport beginBuild(Launcher& launcher, BuildPrep& prep)
{
    if (prep.lowSpace) {
        if (!prep.lowSpaceConfirmed) {
            std::string refusal = lowSpaceRefusal(prep.freeBytes, prep.imageBytes);
            launcher.buildConfirm = {ticksNow() + kLowSpaceConfirmMs, refusal};
            return taskSays(std::move(refusal));
        }
        launcher.buildConfirm = {}; // the second press: used up
    }
    if (!prep.scriptProblem.empty()) {
        return taskSays(std::move(prep.scriptProblem));
    }
    if (prep.heldElsewhere) {
        return taskSays(kBuildRunsElsewhere);
    }
    if (prep.lockFd >= 0) {
        launcher.buildLockFd = prep.lockFd;
        prep.lockFd = -1;
    }
    // An install may have started while the folder was looked at.
    if (installRunning(launcher)) {
        releaseBuildLock(launcher);
        return taskSays(kWaitForUpdate);
    }
    int32_t pid = 0;
    const Result<SDL_Process*> started =
        startLoggedScript(buildLogPath(launcher.gameRoot), launcher.gameRoot + "/" + prep.script,
                          launcher.isoPath, &pid, launcher.buildLockFd);
    SDL_Process* process = started.value;
    if (!started.ok()) {
        std::string refusal = buildStartFailedMessage(started.failure->reason);
        releaseBuildLock(launcher);
        return taskSays(std::move(refusal));
    }
    launcher.buildProcess = process;
    launcher.buildPid = pid;
    launcher.buildStartedAt = ticksNow();
    launcher.exitArmed = false;
    forgetBuildLook(launcher);
    launcher.progressLine = std::string(kBuildingLead) + "00:00 Starting...";
    return {TaskNews::started, {}};
}

// Takes the folder's answer to a build start, or reports a folder that has
// given none in time. The build is then not started; the next press asks
// the folder again.
TaskReport pollBuildStart(Launcher& launcher)
{
    if (launcher.buildPrep == nullptr) {
        return {};
    }
    if (std::optional<BuildPrep> prep = takeFolderAnswer(*launcher.buildPrep)) {
        launcher.buildPrep.reset();
        TaskReport report = beginBuild(launcher, *prep);
        dropBuildPrep(*prep);
        releaseBuildLock(launcher);
        return report;
    }
    if (folderJobSilent(*launcher.buildPrep, ticksNow())) {
        abandonFolderJob(launcher.buildPrep);
        releaseBuildLock(launcher);
        return taskSays(kFolderNotAnswering);
    }
    return {};
}

} // namespace

void watchBuildLock(Launcher& launcher, uint64_t now)
{
    if (launcher.buildLockLook != nullptr) {
        if (std::optional<bool> held = takeFolderAnswer(*launcher.buildLockLook)) {
            launcher.buildLockHeldElsewhere = *held;
            launcher.buildLockLook.reset();
        }
        return;
    }
    // A build of this launcher holds the lock itself; without a built game
    // there is nothing to start.
    if (!launcher.gameBuilt || launcher.buildProcess != nullptr ||
        now < launcher.nextBuildLockLook) {
        return;
    }
    launcher.nextBuildLockLook = now + kBuildLockLookMs;
    const std::string root = launcher.gameRoot;
    launcher.buildLockLook = startFolderJob<bool>([root] { return buildRunsElsewhere(root); }, now);
}

bool buildStartPending(const Launcher& launcher)
{
    return launcher.buildPrep != nullptr;
}

bool buildEndPending(const Launcher& launcher)
{
    return launcher.buildEnd != nullptr;
}

std::string discBuildWarning(const Launcher& launcher)
{
    return launcher.isoIdentity ? discWarningText(*launcher.isoIdentity, launcher.expectedTitleId)
                                : std::string();
}

TaskReport startBuild(Launcher& launcher)
{
    // A build still running, starting, or whose end is being read.
    if (launcher.buildProcess != nullptr || launcher.buildPrep != nullptr ||
        launcher.buildEnd != nullptr) {
        return {};
    }
    if (installRunning(launcher)) {
        return taskSays(kWaitForUpdate);
    }
    if (launcher.isoPath.empty()) {
        return taskSays("Choose your Disc 2 ISO first");
    }
    const uint64_t now = ticksNow();
    const std::string root = launcher.gameRoot;
    const std::string iso = launcher.isoPath;
    bool confirmed = confirmationArmed(launcher.buildConfirm);
    // What the disc image is was read when it was chosen: a doubtful one
    // asks for the second press before the folder is looked at. Each
    // question has its own press: the press that answers the disc's warning
    // still lets the free space speak, and an armed confirmation that says
    // something else is the free space's, asked after the disc's was given.
    if (std::string warning = discBuildWarning(launcher); !warning.empty()) {
        if (!confirmed) {
            launcher.buildConfirm = {now + kLowSpaceConfirmMs, warning};
            return taskSays(std::move(warning));
        }
        if (launcher.buildConfirm.said == warning) {
            launcher.buildConfirm = {}; // the disc's press: used up
            confirmed = false;
        }
    }
    const bool haveLock = launcher.buildLockFd >= 0;
    auto work = [root, iso, confirmed, haveLock] {
        return prepareBuildFolder(root, iso, confirmed, haveLock);
    };
    launcher.buildPrep = startFolderJob<BuildPrep>(work, now, dropBuildPrep);
    if (launcher.buildPrep == nullptr) {
        // No thread to be had: the folder is looked at here.
        BuildPrep prep = work();
        TaskReport report = beginBuild(launcher, prep);
        dropBuildPrep(prep);
        return report;
    }
    return {};
}

TaskReport pollBuild(Launcher& launcher)
{
    watchStoppingBuilds(launcher);
    watchBuildLock(launcher, ticksNow());
    if (launcher.buildProcess == nullptr) {
        return launcher.buildEnd != nullptr ? pollBuildEnd(launcher) : pollBuildStart(launcher);
    }
    int exitCode = 0;
    if (pollProcess(launcher.buildProcess, &exitCode)) {
        return finishBuild(launcher, exitCode);
    }
    const uint64_t now = ticksNow();
    if (launcher.exitArmed && now >= launcher.exitArmedUntil) {
        launcher.exitArmed = false;
    }
    refreshProgress(launcher, now);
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
    forgetBuildLook(launcher);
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
    const Result<OpenedFile> opened = openRegularFile(path);
    if (!opened.ok()) {
        tail.problem = opened.failure->reason;
        return tail;
    }
    const int fd = opened.value.fd;
    const struct stat& info = opened.value.info;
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
    return failureMessageOf(lookAtBuildEnd(launcher.gameRoot));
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
    const std::optional<Failure> problem =
        scriptProblem(gameRoot + "/" + scriptName, scriptName, "the game folder");
    return problem ? problem->reason : std::string();
}
