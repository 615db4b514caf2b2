#include "tasks/build.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "core/launcher.h"
#include "core/util.h"
#include "tasks/disk_space.h"
#include "tasks/process.h"

namespace {

constexpr uint64_t kRefreshMs = 500;
constexpr std::streamoff kLogTailBytes = 4096;
constexpr size_t kProgressBytes = 60;
constexpr size_t kFailureBytes = 48;
constexpr std::string_view kFailedPrefix = "Build failed";

void moveOnGameTab(Launcher& launcher, int32_t row)
{
    if (launcher.tab != kGameTab) {
        return;
    }
    launcher.contentFocus = true;
    launcher.row = row;
    launcher.scroll = 0;
}

std::string failureMessage(const Launcher& launcher)
{
    const std::string line = readBuildLogTail(launcher);
    if (buildFailedOnFullDisk(launcher.gameRoot, line)) {
        return "Build failed: the disk is full" + std::string(kSeeBuildLog);
    }
    const std::string text = line.starts_with(kFailedPrefix) ? line : "Build failed: " + line;
    return utf8Prefix(text, kFailureBytes) + std::string(kSeeBuildLog);
}

void finishBuild(Launcher& launcher, int exitCode)
{
    SDL_DestroyProcess(launcher.buildProcess);
    launcher.buildProcess = nullptr;
    launcher.progressLine.clear();
    launcher.exitArmed = false;
    launcher.diskAlmostFull = false;
    launcher.gameBuilt = runnerExists(launcher.gameRoot);
    if (exitCode == 0) {
        launcher.statusMessage = "Build complete. Choose Play (or press F5) to start";
        moveOnGameTab(launcher, kStartGamePos);
    } else {
        launcher.statusMessage = failureMessage(launcher);
        moveOnGameTab(launcher, kBuildGamePos);
    }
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
    launcher.progressLine =
        utf8Prefix("BUILDING " + elapsedText(elapsed) + readBuildLogTail(launcher), kProgressBytes);
    launcher.diskAlmostFull = diskAlmostFull(launcher.gameRoot);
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

void startBuild(Launcher& launcher)
{
    if (launcher.buildProcess != nullptr) {
        return;
    }
    if (installRunning(launcher)) {
        launcher.statusMessage = kWaitForUpdate;
        return;
    }
    if (launcher.isoPath.empty()) {
        launcher.statusMessage = "Choose your Disc 2 ISO first";
        return;
    }
    if (!lowSpaceAllowsBuild(launcher)) {
        return;
    }
    SDL_CreateDirectory((launcher.gameRoot + "/private").c_str());
    const char* script = isSteamOS("/etc/os-release") ? "/build_steamdeck.sh" : "/build_game.sh";
    const std::string logPath = launcher.gameRoot + "/private/build.log";
    clearNonRegularLog(logPath);
    int32_t pid = 0;
    SDL_Process* process =
        startLoggedScript(logPath, launcher.gameRoot + script, launcher.isoPath, &pid);
    if (process == nullptr) {
        launcher.statusMessage = std::string("Cannot start the build: ") + SDL_GetError();
        return;
    }
    launcher.buildProcess = process;
    launcher.buildPid = pid;
    launcher.buildStartedAt = ticksNow();
    launcher.exitArmed = false;
    launcher.progressLine = "BUILDING 00:00 Starting...";
    launcher.statusMessage.clear();
}

void pollBuild(Launcher& launcher)
{
    if (launcher.buildProcess == nullptr) {
        return;
    }
    int exitCode = 0;
    if (pollProcess(launcher.buildProcess, &exitCode)) {
        finishBuild(launcher, exitCode);
        return;
    }
    const uint64_t now = ticksNow();
    if (launcher.exitArmed && now >= launcher.exitArmedUntil) {
        launcher.exitArmed = false;
    }
    if (now >= launcher.nextBuildPoll) {
        refreshProgress(launcher, now);
    }
}

void stopBuild(Launcher& launcher)
{
    if (launcher.buildProcess == nullptr) {
        return;
    }
    if (launcher.buildPid > 0) {
        signalProcessGroup(launcher.buildPid);
    }
    killAndReap(launcher.buildProcess);
    if (launcher.buildPid > 0) {
        killProcessGroupAfterGrace(launcher.buildPid, kGroupGraceMs);
    }
    launcher.buildProcess = nullptr;
    launcher.progressLine.clear();
    launcher.exitArmed = false;
    launcher.diskAlmostFull = false;
}

void cancelBuild(Launcher& launcher)
{
    stopBuild(launcher);
    launcher.statusMessage = "Build cancelled";
}

std::string readBuildLogTail(const Launcher& launcher)
{
    std::ifstream log(launcher.gameRoot + "/private/build.log", std::ios::binary | std::ios::ate);
    if (!log) {
        return {};
    }
    const std::streamoff size = log.tellg();
    if (size <= 0) {
        return {};
    }
    const std::streamoff start = size > kLogTailBytes ? size - kLogTailBytes : 0;
    log.seekg(start);
    std::string bytes(static_cast<size_t>(size - start), '\0');
    log.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(log.gcount()));
    if (start > 0) {
        dropLeadingContinuationBytes(bytes); // the window may open inside a character
    }
    return lastLogLine(bytes);
}

std::string discStatusText(const Launcher& launcher)
{
    std::string text = launcher.isoPath.empty() ? std::string("No disc chosen. ")
                                                : "Disc: " + fileNameOf(launcher.isoPath) + ". ";
    text += launcher.gameBuilt ? "Built. Updates build again when the game starts"
                               : "Not built yet: choose your Disc 2 ISO, then Build";
    return text;
}
