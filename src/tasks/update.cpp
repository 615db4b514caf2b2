#include "tasks/update.h"

#include "core/launcher.h"
#include "core/util.h"
#include "tasks/process.h"

namespace {

std::string interpreterFor(const Launcher& launcher)
{
    const std::string privatePython = launcher.gameRoot + "/private/venv/bin/python3";
    return pathExists(privatePython) ? privatePython : "python3";
}

// Why the update cannot run: its script or the interpreter is missing.
// Empty when both are there.
std::string updateProblem(const Launcher& launcher)
{
    const std::optional<Failure> scriptFailure = scriptProblem(
        launcher.gameRoot + "/" + kUpdateScriptName, kUpdateScriptName, "the game folder", false);
    std::string problem = scriptFailure ? scriptFailure->reason : std::string();
    if (problem.empty()) {
        const std::string python = interpreterFor(launcher);
        const bool found =
            python.find('/') != std::string::npos ? pathExists(python) : programOnPath(python);
        if (!found) {
            problem = kNoPythonMessage;
        }
    }
    return problem;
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
    return report(launcher, updateFailedMessage(line, exitCode), true);
}

TaskReport finishInstall(Launcher& launcher, const std::string& line)
{
    launcher.latestVersion.clear();
    return report(launcher, line.empty() ? kLatestVersionMessage : updatedMessage(line), true);
}

TaskReport finishCheck(Launcher& launcher, const std::string& line)
{
    launcher.latestVersion = line;
    return report(launcher, line.empty() ? kLatestVersionMessage : versionAvailableMessage(line),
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
    if (std::string problem = updateProblem(launcher); !problem.empty()) {
        return atStartup ? TaskReport{} : report(launcher, problem, true);
    }
    launcher.updateAtStartup = atStartup;
    launcher.updateOutput.clear();
    const Result<SDL_Process*> process =
        startCapturedScript(interpreterFor(launcher), launcher.gameRoot + "/" + kUpdateScriptName,
                            install ? "install" : "check");
    launcher.updateProcess = process.value;
    const bool started = process.ok();
    launcher.updateInstalling = install && started;
    if (launcher.updateInstalling) {
        launcher.progressLine = "Downloading update " + launcher.latestVersion + "...";
    }
    if (atStartup) {
        return {};
    }
    if (!started) {
        return report(launcher, cannotRunUpdateMessage(process.failure->reason), true);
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

std::string updateFailedMessage(const std::string& line, int exitCode)
{
    return line.empty() ? "Update failed (exit " + std::to_string(exitCode) + ")" : line;
}

std::string updatedMessage(const std::string& version)
{
    return "Updated to " + version + "; reopen to rebuild before starting";
}

std::string versionAvailableMessage(const std::string& version)
{
    return "Version " + version + " is available. Choose Install";
}

std::string cannotRunUpdateMessage(std::string_view reason)
{
    return "Cannot run python3: " + std::string(reason);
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
