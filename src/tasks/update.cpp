#include "tasks/update.h"

#include "core/launcher.h"
#include "core/util.h"
#include "tasks/process.h"

namespace {

constexpr size_t kFailureBytes = 72;

std::string interpreterFor(const Launcher& launcher)
{
    const std::string privatePython = launcher.gameRoot + "/private/venv/bin/python3";
    return pathExists(privatePython) ? privatePython : "python3";
}

// Keeps `text` as the update's last word, and reports it as the answer to
// the press when `showStatus`.
TaskReport report(Launcher& launcher, const std::string& text, bool showStatus)
{
    launcher.updateMessage = text;
    return showStatus ? taskSays(text) : TaskReport{};
}

TaskReport finishFailed(Launcher& launcher, const std::string& line, int exitCode)
{
    if (launcher.updateAtStartup) {
        return {}; // a failed start-up check leaves everything as it was
    }
    // latestVersion stays, so a failed install can be tried again.
    return report(launcher,
                  line.empty() ? "Update failed (exit " + std::to_string(exitCode) + ")"
                               : utf8Prefix(line, kFailureBytes),
                  true);
}

TaskReport finishInstall(Launcher& launcher, const std::string& line)
{
    launcher.latestVersion.clear();
    return report(launcher,
                  line.empty() ? "You have the latest version"
                               : "Updated to " + line + "; reopen to rebuild before starting",
                  true);
}

TaskReport finishCheck(Launcher& launcher, const std::string& line)
{
    launcher.latestVersion = line;
    return report(launcher,
                  line.empty() ? "You have the latest version"
                               : "Version " + line + " is available. Choose Install",
                  !launcher.updateAtStartup);
}

} // namespace

TaskReport startUpdate(Launcher& launcher, bool atStartup)
{
    if (launcher.updateProcess != nullptr) {
        return {};
    }
    if (!launcher.hasVersionFile) {
        return atStartup ? TaskReport{} : taskSays(kSourceCheckout);
    }
    const bool install = !launcher.latestVersion.empty();
    if (install && launcher.buildProcess != nullptr) {
        return taskSays(kWaitForBuild);
    }
    launcher.updateAtStartup = atStartup;
    launcher.updateOutput.clear();
    launcher.updateProcess =
        startCapturedScript(interpreterFor(launcher), launcher.gameRoot + "/tools/update.py",
                            install ? "install" : "check");
    const bool started = launcher.updateProcess != nullptr;
    launcher.updateInstalling = install && started;
    if (launcher.updateInstalling) {
        launcher.progressLine = "Downloading update " + launcher.latestVersion + "...";
    }
    if (atStartup) {
        return {};
    }
    if (!started) {
        return report(launcher, std::string("Cannot run python3: ") + SDL_GetError(), true);
    }
    if (install) {
        return report(launcher, "Downloading " + launcher.latestVersion, true);
    }
    return report(launcher, "Checking for updates", true);
}

TaskReport pollUpdate(Launcher& launcher)
{
    if (launcher.updateProcess == nullptr) {
        return {};
    }
    // Emptied every frame, so a script that prints more than a pipe holds
    // never waits for the launcher to read.
    drainOutput(launcher.updateProcess, launcher.updateOutput, kDrainBytesPerFrame);
    int exitCode = 0;
    if (!pollProcess(launcher.updateProcess, &exitCode)) {
        return {};
    }
    launcher.updateOutput += collectOutput(launcher.updateProcess);
    const bool wasInstall = launcher.updateInstalling;
    launcher.updateProcess = nullptr;
    launcher.updateInstalling = false;
    if (launcher.buildProcess == nullptr) {
        launcher.progressLine.clear();
    }
    const std::string line = lastNonBlankLine(launcher.updateOutput);
    launcher.updateOutput.clear();
    if (exitCode != 0) {
        return finishFailed(launcher, line, exitCode);
    }
    if (wasInstall) {
        return finishInstall(launcher, line);
    }
    return finishCheck(launcher, line);
}

void stopUpdate(Launcher& launcher, uint64_t budgetMs)
{
    if (launcher.updateProcess == nullptr) {
        return;
    }
    killAndReapWithin(launcher.updateProcess, budgetMs);
    launcher.updateProcess = nullptr;
    launcher.updateInstalling = false;
    launcher.updateOutput.clear();
}
