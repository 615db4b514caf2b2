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
// The most of the log's news a progress line carries, in cells: twice the
// panel's widest text, so the footer can fit a longer line itself (it
// shortens the names in it before it lets the sentence go); a line longer
// still is shortened in its middle, keeping its start and the count or
// percentage at its end.
constexpr size_t kProgressNewsCells = 120;
// How long the processes of a stopped build have between SIGTERM and
// SIGKILL, and how long they are watched after the SIGKILL.
constexpr uint64_t kGroupGraceMs = 500;
constexpr uint32_t kStopPollMs = 10;

void releaseBuildLock(BuildTask& build)
{
    // A build start that is looking at the folder counts on the lock
    // being held still.
    if (build.lockFd >= 0 && build.process == nullptr && build.stopping.empty() &&
        build.prep == nullptr) {
        close(build.lockFd);
        build.lockFd = -1;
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

void watchStoppingBuilds(BuildTask& build)
{
    if (build.stopping.empty()) {
        return;
    }
    const uint64_t now = ticksNow();
    std::erase_if(build.stopping,
                  [now](StoppingBuild& stopping) { return watchStoppingBuild(stopping, now); });
    releaseBuildLock(build);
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
    if (end.failure) {
        return {MessageId::buildFailedLogUnreadable, {textArg("reason", end.failure->reason)}};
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
void forgetBuildLook(BuildTask& build)
{
    abandonFolderJob(build.look);
    build.logLine.clear();
    build.folderSilent = false;
}

// The report of an ended build, from what the folder said it left.
TaskReport reportBuildEnd(BuildTask& build, const BuildEnd& end)
{
    TaskReport report = build.exitCode == 0
                            ? TaskReport{TaskNews::buildDone, buildDoneMessage()}
                            : TaskReport{TaskNews::buildFailed, failureMessageOf(end)};
    report.gameBuilt = end.runnerThere;
    return report;
}

// The build's child has exited: it is released at once, and what it left
// is read off the frame.
TaskReport finishBuild(BuildTask& build, const BuildScene& scene, int exitCode)
{
    SDL_DestroyProcess(build.process);
    build.process = nullptr;
    build.progressLine = {};
    build.diskAlmostFull = false;
    forgetBuildLook(build);
    releaseBuildLock(build);
    build.exitCode = exitCode;
    const std::string root = scene.gameRoot;
    build.end = startFolderJob<BuildEnd>([root] { return lookAtBuildEnd(root); }, ticksNow());
    if (build.end == nullptr) {
        return reportBuildEnd(build, lookAtBuildEnd(root)); // no thread: read here
    }
    return {};
}

// Takes what the folder said an ended build left, or reports a folder that
// said nothing in time (the built flag then stays as it was).
TaskReport pollBuildEnd(BuildTask& build)
{
    if (std::optional<BuildEnd> end = takeFolderAnswer(*build.end)) {
        build.end.reset();
        return reportBuildEnd(build, *end);
    }
    if (folderJobSilent(*build.end, ticksNow())) {
        abandonFolderJob(build.end);
        return taskSays(MessageId::folderNotAnswering);
    }
    return {};
}

// Takes the answer of the look at the folder the progress line reads, if
// it has come; a look that has not answered in kFolderAnswerMs marks the
// folder silent until one does (the footer says so). True when the line
// changed.
bool takeBuildLook(BuildTask& build, uint64_t now)
{
    if (build.look == nullptr) {
        return false;
    }
    if (std::optional<BuildLook> look = takeFolderAnswer(*build.look)) {
        build.logLine = std::move(look->line);
        build.folderSilent = false;
        build.diskAlmostFull = look->almostFull;
        build.look.reset();
        return true;
    }
    if (folderJobSilent(*build.look, now)) {
        build.folderSilent = true;
    }
    return false;
}

// The time is the launcher's own, counted from the build's start; only the
// news comes from the log, as the last look that answered found it.
void showProgress(BuildTask& build, uint64_t now)
{
    const uint64_t elapsed = now >= build.startedAt ? now - build.startedAt : 0;
    // The news shown as the log viewer shows it (no colour codes, tabs as
    // spaces), and with its end, where a count or percentage stands.
    build.progressLine = {
        MessageId::progressBuilding,
        {clockArg("time", elapsed),
         textArg("line", shortenName(terminalLine(build.logLine), kProgressNewsCells))}};
}

// Every kRefreshMs the progress line's time moves on and the folder is
// asked for the log's last line again, off the frame and one look at a
// time (none while one is still under way); the line shows each answer as
// it comes.
void refreshProgress(BuildTask& build, const BuildScene& scene, uint64_t now)
{
    const bool answered = takeBuildLook(build, now);
    if (now < build.nextPoll) {
        if (answered) {
            showProgress(build, now);
        }
        return;
    }
    build.nextPoll = now + kRefreshMs;
    if (build.look == nullptr) {
        const std::string root = scene.gameRoot;
        build.look = startFolderJob<BuildLook>([root] { return lookAtBuildFolder(root); }, now);
    }
    showProgress(build, now);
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

BuildLockProbe probeBuildLock(const std::string& gameRoot)
{
    BuildLockProbe probe;
    const int fd =
        open(buildLockPath(gameRoot).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        // No lock file (or no private folder): no build was ever started here.
        if (errno != ENOENT && errno != ENOTDIR) {
            probe = {BuildLockState::unreadable, lastSystemFailure()};
        }
        return probe;
    }
    // A shared lock conflicts only with a build's exclusive one, so this
    // look never makes another launcher's build start fail.
    if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            probe.state = BuildLockState::held;
        } else {
            probe = {BuildLockState::unreadable, lastSystemFailure()};
        }
    }
    close(fd);
    return probe;
}

BuildLockProbe probeBuildLockWithin(const std::string& gameRoot)
{
    const std::optional<BuildLockProbe> probe =
        answerWithin<BuildLockProbe>([gameRoot] { return probeBuildLock(gameRoot); });
    return probe ? *probe : BuildLockProbe{BuildLockState::silent, std::nullopt};
}

bool buildRunsElsewhere(const std::string& gameRoot)
{
    return probeBuildLock(gameRoot).state == BuildLockState::held;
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
    if (!isEmpty(prep.scriptProblem)) {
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
    end.failure = tail.failure;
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

TaskReport beginPreparedBuild(BuildTask& build, const BuildScene& scene, BuildPrep& prep);

// The frame half of a build start, once the folder has answered: the
// refusals it found, else the script started.
TaskReport beginBuild(BuildTask& build, const BuildScene& scene, BuildPrep& prep)
{
    // The second press past too little space is used up, whatever follows.
    const bool spaceConfirmUsed = prep.lowSpace;
    TaskReport report = beginPreparedBuild(build, scene, prep);
    report.confirmUsed = report.confirmUsed || spaceConfirmUsed;
    return report;
}

TaskReport beginPreparedBuild(BuildTask& build, const BuildScene& scene, BuildPrep& prep)
{
    if (prep.lowSpace && !prep.lowSpaceConfirmed) {
        return taskAsks(ConfirmKind::lowSpace, lowSpaceRefusal(prep.freeBytes, prep.imageBytes));
    }
    if (!isEmpty(prep.scriptProblem)) {
        return taskSays(std::move(prep.scriptProblem));
    }
    if (prep.heldElsewhere) {
        return taskSays(MessageId::buildRunsElsewhere);
    }
    if (prep.lockFd >= 0) {
        build.lockFd = prep.lockFd;
        prep.lockFd = -1;
    }
    // An install may have started while the folder was looked at.
    if (scene.installRunning) {
        releaseBuildLock(build);
        return taskSays(MessageId::waitForUpdate);
    }
    int32_t pid = 0;
    const Result<SDL_Process*> started =
        startLoggedScript(buildLogPath(scene.gameRoot), scene.gameRoot + "/" + prep.script,
                          scene.isoPath, &pid, build.lockFd);
    SDL_Process* process = started.value;
    if (!started.ok()) {
        Message refusal = buildStartFailedMessage(started.failure->reason);
        releaseBuildLock(build);
        return taskSays(std::move(refusal));
    }
    build.process = process;
    build.pid = pid;
    build.startedAt = ticksNow();
    forgetBuildLook(build);
    build.progressLine = {
        MessageId::progressBuilding,
        {clockArg("time", 0), phraseArg("line", MessageId::progressStartingNews)}};
    return {TaskNews::started, {}};
}

// Takes the folder's answer to a build start, or reports a folder that has
// given none in time. The build is then not started; the next press asks
// the folder again.
TaskReport pollBuildStart(BuildTask& build, const BuildScene& scene)
{
    if (build.prep == nullptr) {
        return {};
    }
    if (std::optional<BuildPrep> prep = takeFolderAnswer(*build.prep)) {
        build.prep.reset();
        TaskReport report = beginBuild(build, scene, *prep);
        dropBuildPrep(*prep);
        releaseBuildLock(build);
        return report;
    }
    if (folderJobSilent(*build.prep, ticksNow())) {
        abandonFolderJob(build.prep);
        releaseBuildLock(build);
        return taskSays(MessageId::folderNotAnswering);
    }
    return {};
}

} // namespace

void watchBuildLock(BuildTask& build, const BuildScene& scene, uint64_t now)
{
    if (build.lockLook != nullptr) {
        if (std::optional<bool> held = takeFolderAnswer(*build.lockLook)) {
            build.lockHeldElsewhere = *held;
            build.lockLook.reset();
        }
        return;
    }
    // A build of this launcher holds the lock itself; without a built game
    // there is nothing to start.
    if (!scene.gameBuilt || build.process != nullptr || now < build.nextLockLook) {
        return;
    }
    build.nextLockLook = now + kBuildLockLookMs;
    const std::string root = scene.gameRoot;
    build.lockLook = startFolderJob<bool>([root] { return buildRunsElsewhere(root); }, now);
}

namespace {

// A look still under way that has gone kFolderAnswerMs without an answer;
// one whose answer is in, not taken yet, has answered.
template <typename T> bool lookSilent(const std::shared_ptr<FolderJob<T>>& look, uint64_t now)
{
    return look != nullptr && !look->core.ended.load() && folderJobSilent(*look, now);
}

} // namespace

bool buildFolderSilent(const BuildTask& build, uint64_t now)
{
    // The progress look's silence is noted by the poll that shows it in the
    // progress line, so that the line and the footer change together.
    return (build.process != nullptr && build.folderSilent) || lookSilent(build.lockLook, now);
}

bool buildStartPending(const BuildTask& build)
{
    return build.prep != nullptr;
}

bool buildEndPending(const BuildTask& build)
{
    return build.end != nullptr;
}

Message discBuildWarning(const std::optional<DiscIdentity>& identity,
                         std::string_view expectedTitleId)
{
    return identity ? discWarningText(*identity, expectedTitleId) : Message{};
}

TaskReport startBuild(BuildTask& build, const BuildScene& scene)
{
    // A build still running, starting, or whose end is being read.
    if (build.process != nullptr || build.prep != nullptr || build.end != nullptr) {
        return {};
    }
    if (scene.installRunning) {
        return taskSays(MessageId::waitForUpdate);
    }
    if (scene.isoPath.empty()) {
        return taskSays(MessageId::chooseDiscFirst);
    }
    const uint64_t now = ticksNow();
    const std::string root = scene.gameRoot;
    const std::string iso = scene.isoPath;
    const Confirmation& pending = scene.confirm;
    const ConfirmPress press = pressOn(pending, now);
    if (press == ConfirmPress::tooSoon) {
        return taskSays(pending.said); // one intent with the press that armed it
    }
    bool confirmed = press == ConfirmPress::confirms;
    bool discConfirmUsed = false;
    // What the disc image is was read when it was chosen: a doubtful one
    // asks for the second press before the folder is looked at. Each
    // question has its own press: the press that answers the disc's warning
    // still lets the free space speak, and an armed confirmation of the
    // free space is asked after the disc's was given.
    if (Message warning = scene.discWarning; !isEmpty(warning)) {
        if (!confirmed) {
            return taskAsks(ConfirmKind::discWarning, std::move(warning));
        }
        if (pending.kind == ConfirmKind::discWarning) {
            discConfirmUsed = true; // the disc's press: used up
            confirmed = false;
        }
    }
    const bool haveLock = build.lockFd >= 0;
    auto work = [root, iso, confirmed, haveLock] {
        return prepareBuildFolder(root, iso, confirmed, haveLock);
    };
    build.prep = startFolderJob<BuildPrep>(work, now, dropBuildPrep);
    if (build.prep == nullptr) {
        // No thread to be had: the folder is looked at here.
        BuildPrep prep = work();
        TaskReport report = beginBuild(build, scene, prep);
        dropBuildPrep(prep);
        report.confirmUsed = report.confirmUsed || discConfirmUsed;
        return report;
    }
    TaskReport report;
    report.confirmUsed = discConfirmUsed;
    return report;
}

TaskReport pollBuild(BuildTask& build, const BuildScene& scene)
{
    watchStoppingBuilds(build);
    watchBuildLock(build, scene, ticksNow());
    if (build.process == nullptr) {
        return build.end != nullptr ? pollBuildEnd(build) : pollBuildStart(build, scene);
    }
    int exitCode = 0;
    if (pollProcess(build.process, &exitCode)) {
        return finishBuild(build, scene, exitCode);
    }
    refreshProgress(build, scene, ticksNow());
    return {};
}

void stopBuild(BuildTask& build)
{
    if (build.process == nullptr) {
        return;
    }
    StoppingBuild stopping;
    stopping.lead = build.process;
    stopping.group = build.pid;
    stopping.killAt = ticksNow() + kGroupGraceMs;
    if (stopping.group > 0) {
        kill(-stopping.group, SIGTERM);
    }
    SDL_KillProcess(stopping.lead, true);
    build.stopping.push_back(stopping);
    build.process = nullptr;
    build.progressLine = {};
    build.diskAlmostFull = false;
    forgetBuildLook(build);
}

void endStoppingBuilds(BuildTask& build, uint64_t budgetMs)
{
    stopBuild(build);
    const uint64_t until = SDL_GetTicks() + budgetMs;
    while (!build.stopping.empty() && SDL_GetTicks() < until) {
        watchStoppingBuilds(build);
        // Members that died of their SIGTERM stay zombies until init reaps
        // them, which can take seconds; they are gone in every way that
        // matters, so the wait ends once no member is alive.
        std::erase_if(build.stopping, [](const StoppingBuild& stopping) {
            return stopping.lead == nullptr && !groupHasLiveMembers(stopping.group);
        });
        if (!build.stopping.empty()) {
            SDL_Delay(kStopPollMs);
        }
    }
    for (StoppingBuild& stopping : build.stopping) {
        // Still unreaped, the lead keeps the group's id from being reused.
        if (stopping.lead != nullptr) {
            if (stopping.group > 0) {
                kill(-stopping.group, SIGKILL);
            }
            SDL_DestroyProcess(stopping.lead);
        }
    }
    build.stopping.clear();
    releaseBuildLock(build);
}

TaskReport cancelBuild(BuildTask& build)
{
    stopBuild(build);
    return taskSays(MessageId::buildCancelled);
}

LastLogLine readLastLogLine(const std::string& path)
{
    LastLogLine tail;
    // A FIFO (or a device) left at the log's path would otherwise hold the
    // frame until someone writes to it.
    const Result<OpenedFile> opened = openRegularFile(path);
    if (!opened.ok()) {
        tail.failure = opened.failure;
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

std::string readBuildLogTail(const std::string& gameRoot)
{
    return readLastLogLine(buildLogPath(gameRoot)).line;
}

Message buildFailureMessage(const std::string& gameRoot)
{
    return failureMessageOf(lookAtBuildEnd(gameRoot));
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

Message buildScriptProblem(const std::string& gameRoot, const std::string& scriptName)
{
    return scriptProblem(gameRoot + "/" + scriptName, scriptName).value_or(Message{});
}
