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
// The most of the log's news a progress line keeps, in cells: with the
// task and its time in front, wider than the panel's widest text.
constexpr size_t kProgressNewsCells = 45;
// How long the processes of a stopped build have between SIGTERM and
// SIGKILL, and how long they are watched after the SIGKILL.
constexpr uint64_t kGroupGraceMs = 500;
constexpr uint32_t kStopPollMs = 10;

void releaseBuildLock(Launcher& launcher)
{
    // A build start that is looking at the folder counts on the lock
    // being held still.
    if (launcher.build.lockFd >= 0 && launcher.build.process == nullptr &&
        launcher.build.stopping.empty() && launcher.build.prep == nullptr) {
        close(launcher.build.lockFd);
        launcher.build.lockFd = -1;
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
    if (launcher.build.stopping.empty()) {
        return;
    }
    const uint64_t now = ticksNow();
    std::erase_if(launcher.build.stopping,
                  [now](StoppingBuild& stopping) { return watchStoppingBuild(stopping, now); });
    releaseBuildLock(launcher);
}

// What a failed build says, from what it left: its reason, from the log's
// last line as the log viewer shows it (whole: the footer shortens only
// names in it).
Message failureMessageOf(const BuildEnd& end)
{
    if (end.fullDisk) {
        return {MessageId::buildFailedFullDisk, {}};
    }
    // A log that cannot be read says why instead of leaving the reason empty.
    if (!end.problem.empty()) {
        return {MessageId::buildFailedLogUnreadable, {textArg("reason", end.problem)}};
    }
    if (end.line.empty()) {
        return {MessageId::buildFailedLogEmpty, {}};
    }
    // A script that says itself that the build failed is not said twice.
    std::string line = terminalLine(end.line);
    const MessageId id = line.starts_with(kScriptFailedLead) ? MessageId::buildFailedOwnLine
                                                             : MessageId::buildFailedLine;
    return {id, {textArg("line", std::move(line))}};
}

// A build that ended or stopped: the look for its progress line is let go.
void forgetBuildLook(Launcher& launcher)
{
    abandonFolderJob(launcher.build.look);
    launcher.build.logLine.clear();
    launcher.build.folderSilent = false;
}

// The report of an ended build, from what the folder said it left.
TaskReport reportBuildEnd(Launcher& launcher, const BuildEnd& end)
{
    launcher.gameBuilt = end.runnerThere;
    if (launcher.build.exitCode == 0) {
        return {TaskNews::buildDone, buildDoneMessage()};
    }
    return {TaskNews::buildFailed, failureMessageOf(end)};
}

// The build's child has exited: it is released at once, and what it left
// is read off the frame.
TaskReport finishBuild(Launcher& launcher, int exitCode)
{
    SDL_DestroyProcess(launcher.build.process);
    launcher.build.process = nullptr;
    launcher.build.progress = {};
    launcher.build.diskAlmostFull = false;
    forgetBuildLook(launcher);
    releaseBuildLock(launcher);
    launcher.build.exitCode = exitCode;
    const std::string root = launcher.gameRoot;
    launcher.build.end =
        startFolderJob<BuildEnd>([root] { return lookAtBuildEnd(root); }, ticksNow());
    if (launcher.build.end == nullptr) {
        return reportBuildEnd(launcher, lookAtBuildEnd(root)); // no thread: read here
    }
    return {};
}

// Takes what the folder said an ended build left, or reports a folder that
// said nothing in time (the built flag then stays as it was).
TaskReport pollBuildEnd(Launcher& launcher)
{
    if (std::optional<BuildEnd> end = takeFolderAnswer(*launcher.build.end)) {
        launcher.build.end.reset();
        return reportBuildEnd(launcher, *end);
    }
    if (folderJobSilent(*launcher.build.end, ticksNow())) {
        abandonFolderJob(launcher.build.end);
        return taskSays(MessageId::folderNotAnswering);
    }
    return {};
}

// Takes the answer of the look at the folder the progress line reads, if
// it has come; a look that has not answered in kFolderAnswerMs shows as
// the folder not answering until one does. True when the line changed.
bool takeBuildLook(Launcher& launcher, uint64_t now)
{
    if (launcher.build.look == nullptr) {
        return false;
    }
    if (std::optional<BuildLook> look = takeFolderAnswer(*launcher.build.look)) {
        launcher.build.logLine = std::move(look->line);
        launcher.build.folderSilent = false;
        launcher.build.diskAlmostFull = look->almostFull;
        launcher.build.look.reset();
        return true;
    }
    if (folderJobSilent(*launcher.build.look, now) && !launcher.build.folderSilent) {
        launcher.build.folderSilent = true;
        return true;
    }
    return false;
}

void showProgress(Launcher& launcher, uint64_t now)
{
    const uint64_t elapsed = now >= launcher.build.startedAt ? now - launcher.build.startedAt : 0;
    if (launcher.build.folderSilent) {
        launcher.build.progress = {
            MessageId::progressBuilding,
            {clockArg("time", elapsed), phraseArg("line", MessageId::folderNotAnswering)}};
        return;
    }
    // The news shown as the log viewer shows it (no colour codes, tabs as
    // spaces), and with its end, where a count or percentage stands.
    launcher.build.progress = {
        MessageId::progressBuilding,
        {clockArg("time", elapsed),
         textArg("line", keepEnd(terminalLine(launcher.build.logLine), kProgressNewsCells))}};
}

// Every kRefreshMs the progress line's time moves on and the folder is
// asked for the log's last line again, off the frame and one look at a
// time; the line shows each answer as it comes.
void refreshProgress(Launcher& launcher, uint64_t now)
{
    const bool answered = takeBuildLook(launcher, now);
    if (now < launcher.build.nextPoll) {
        if (answered) {
            showProgress(launcher, now);
        }
        return;
    }
    launcher.build.nextPoll = now + kRefreshMs;
    if (launcher.build.look == nullptr) {
        const std::string root = launcher.gameRoot;
        launcher.build.look =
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

void forgetFolderLooks(Launcher& launcher)
{
    abandonFolderJob(launcher.build.prep);
    abandonFolderJob(launcher.build.look);
    abandonFolderJob(launcher.build.end);
    abandonFolderJob(launcher.build.lockLook);
    abandonFolderJob(launcher.logViewer.opening);
    abandonFolderJob(launcher.logViewer.following);
    releaseBuildLock(launcher);
}

BuildLook lookAtBuildFolder(const std::string& gameRoot)
{
    BuildLook look;
    look.line = readLastLogLine(buildLogPath(gameRoot)).line;
    look.almostFull = diskAlmostFull(gameRoot);
    return look;
}

namespace {

TaskReport beginPreparedBuild(Launcher& launcher, BuildPrep& prep);

// The frame half of a build start, once the folder has answered: the
// refusals it found, else the script started.
TaskReport beginBuild(Launcher& launcher, BuildPrep& prep)
{
    // The second press past too little space is used up, whatever follows.
    const bool spaceConfirmUsed = prep.lowSpace;
    TaskReport report = beginPreparedBuild(launcher, prep);
    report.confirmUsed = report.confirmUsed || spaceConfirmUsed;
    return report;
}

TaskReport beginPreparedBuild(Launcher& launcher, BuildPrep& prep)
{
    if (prep.lowSpace && !prep.lowSpaceConfirmed) {
        return taskAsks(ConfirmKind::lowSpace, lowSpaceRefusal(prep.freeBytes, prep.imageBytes));
    }
    if (!prep.scriptProblem.empty()) {
        return taskSays(plainMessage(std::move(prep.scriptProblem)));
    }
    if (prep.heldElsewhere) {
        return taskSays(MessageId::buildRunsElsewhere);
    }
    if (prep.lockFd >= 0) {
        launcher.build.lockFd = prep.lockFd;
        prep.lockFd = -1;
    }
    // An install may have started while the folder was looked at.
    if (installRunning(launcher)) {
        releaseBuildLock(launcher);
        return taskSays(MessageId::waitForUpdate);
    }
    int32_t pid = 0;
    SDL_Process* process =
        startLoggedScript(buildLogPath(launcher.gameRoot), launcher.gameRoot + "/" + prep.script,
                          launcher.isoPath, &pid, launcher.build.lockFd);
    if (process == nullptr) {
        Message refusal = buildStartFailedMessage(SDL_GetError());
        releaseBuildLock(launcher);
        return taskSays(std::move(refusal));
    }
    launcher.build.process = process;
    launcher.build.pid = pid;
    launcher.build.startedAt = ticksNow();
    forgetBuildLook(launcher);
    launcher.build.progress = {
        MessageId::progressBuilding,
        {clockArg("time", 0), phraseArg("line", MessageId::progressStartingNews)}};
    return {TaskNews::started, {}};
}

// Takes the folder's answer to a build start, or reports a folder that has
// given none in time. The build is then not started; the next press asks
// the folder again.
TaskReport pollBuildStart(Launcher& launcher)
{
    if (launcher.build.prep == nullptr) {
        return {};
    }
    if (std::optional<BuildPrep> prep = takeFolderAnswer(*launcher.build.prep)) {
        launcher.build.prep.reset();
        TaskReport report = beginBuild(launcher, *prep);
        dropBuildPrep(*prep);
        releaseBuildLock(launcher);
        return report;
    }
    if (folderJobSilent(*launcher.build.prep, ticksNow())) {
        abandonFolderJob(launcher.build.prep);
        releaseBuildLock(launcher);
        return taskSays(MessageId::folderNotAnswering);
    }
    return {};
}

} // namespace

void watchBuildLock(Launcher& launcher, uint64_t now)
{
    if (launcher.build.lockLook != nullptr) {
        if (std::optional<bool> held = takeFolderAnswer(*launcher.build.lockLook)) {
            launcher.build.lockHeldElsewhere = *held;
            launcher.build.lockLook.reset();
        }
        return;
    }
    // A build of this launcher holds the lock itself; without a built game
    // there is nothing to start.
    if (!launcher.gameBuilt || launcher.build.process != nullptr ||
        now < launcher.build.nextLockLook) {
        return;
    }
    launcher.build.nextLockLook = now + kBuildLockLookMs;
    const std::string root = launcher.gameRoot;
    launcher.build.lockLook =
        startFolderJob<bool>([root] { return buildRunsElsewhere(root); }, now);
}

bool buildStartPending(const Launcher& launcher)
{
    return launcher.build.prep != nullptr;
}

bool buildEndPending(const Launcher& launcher)
{
    return launcher.build.end != nullptr;
}

Message discBuildWarning(const Launcher& launcher)
{
    return launcher.isoIdentity ? discWarningText(*launcher.isoIdentity, launcher.expectedTitleId)
                                : Message{};
}

TaskReport startBuild(Launcher& launcher)
{
    // A build still running, starting, or whose end is being read.
    if (launcher.build.process != nullptr || launcher.build.prep != nullptr ||
        launcher.build.end != nullptr) {
        return {};
    }
    if (installRunning(launcher)) {
        return taskSays(MessageId::waitForUpdate);
    }
    if (launcher.isoPath.empty()) {
        return taskSays(MessageId::chooseDiscFirst);
    }
    const uint64_t now = ticksNow();
    const std::string root = launcher.gameRoot;
    const std::string iso = launcher.isoPath;
    const Confirmation& pending = launcher.buildConfirm;
    bool confirmed = confirmationArmed(pending, now);
    bool discConfirmUsed = false;
    // What the disc image is was read when it was chosen: a doubtful one
    // asks for the second press before the folder is looked at. Each
    // question has its own press: the press that answers the disc's warning
    // still lets the free space speak, and an armed confirmation of the
    // free space is asked after the disc's was given.
    if (Message warning = discBuildWarning(launcher); !isEmpty(warning)) {
        if (!confirmed) {
            return taskAsks(ConfirmKind::discWarning, std::move(warning));
        }
        if (pending.kind == ConfirmKind::discWarning) {
            discConfirmUsed = true; // the disc's press: used up
            confirmed = false;
        }
    }
    const bool haveLock = launcher.build.lockFd >= 0;
    auto work = [root, iso, confirmed, haveLock] {
        return prepareBuildFolder(root, iso, confirmed, haveLock);
    };
    launcher.build.prep = startFolderJob<BuildPrep>(work, now, dropBuildPrep);
    if (launcher.build.prep == nullptr) {
        // No thread to be had: the folder is looked at here.
        BuildPrep prep = work();
        TaskReport report = beginBuild(launcher, prep);
        dropBuildPrep(prep);
        report.confirmUsed = report.confirmUsed || discConfirmUsed;
        return report;
    }
    TaskReport report;
    report.confirmUsed = discConfirmUsed;
    return report;
}

TaskReport pollBuild(Launcher& launcher)
{
    watchStoppingBuilds(launcher);
    watchBuildLock(launcher, ticksNow());
    if (launcher.build.process == nullptr) {
        return launcher.build.end != nullptr ? pollBuildEnd(launcher) : pollBuildStart(launcher);
    }
    int exitCode = 0;
    if (pollProcess(launcher.build.process, &exitCode)) {
        return finishBuild(launcher, exitCode);
    }
    refreshProgress(launcher, ticksNow());
    return {};
}

void stopBuild(Launcher& launcher)
{
    if (launcher.build.process == nullptr) {
        return;
    }
    StoppingBuild stopping;
    stopping.lead = launcher.build.process;
    stopping.group = launcher.build.pid;
    stopping.killAt = ticksNow() + kGroupGraceMs;
    if (stopping.group > 0) {
        kill(-stopping.group, SIGTERM);
    }
    SDL_KillProcess(stopping.lead, true);
    launcher.build.stopping.push_back(stopping);
    launcher.build.process = nullptr;
    launcher.build.progress = {};
    launcher.build.diskAlmostFull = false;
    forgetBuildLook(launcher);
}

void endStoppingBuilds(Launcher& launcher, uint64_t budgetMs)
{
    stopBuild(launcher);
    const uint64_t until = SDL_GetTicks() + budgetMs;
    while (!launcher.build.stopping.empty() && SDL_GetTicks() < until) {
        watchStoppingBuilds(launcher);
        // Members that died of their SIGTERM stay zombies until init reaps
        // them, which can take seconds; they are gone in every way that
        // matters, so the wait ends once no member is alive.
        std::erase_if(launcher.build.stopping, [](const StoppingBuild& stopping) {
            return stopping.lead == nullptr && !groupHasLiveMembers(stopping.group);
        });
        if (!launcher.build.stopping.empty()) {
            SDL_Delay(kStopPollMs);
        }
    }
    for (StoppingBuild& stopping : launcher.build.stopping) {
        // Still unreaped, the lead keeps the group's id from being reused.
        if (stopping.lead != nullptr) {
            if (stopping.group > 0) {
                kill(-stopping.group, SIGKILL);
            }
            SDL_DestroyProcess(stopping.lead);
        }
    }
    launcher.build.stopping.clear();
    releaseBuildLock(launcher);
}

TaskReport cancelBuild(Launcher& launcher)
{
    stopBuild(launcher);
    return taskSays(MessageId::buildCancelled);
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

Message buildFailureMessage(const Launcher& launcher)
{
    return failureMessageOf(lookAtBuildEnd(launcher.gameRoot));
}

Message buildDoneMessage()
{
    return {MessageId::buildDone, {textArg("key", kPlayKeyName)}};
}

Message buildStartFailedMessage(std::string_view reason)
{
    return {MessageId::buildStartFailed, {textArg("reason", std::string(reason))}};
}

std::string buildScriptName()
{
    return isSteamOS("/etc/os-release") ? "build_steamdeck.sh" : "build_game.sh";
}

std::string buildScriptProblem(const std::string& gameRoot, const std::string& scriptName)
{
    return scriptProblem(gameRoot + "/" + scriptName, scriptName, "the game folder");
}
