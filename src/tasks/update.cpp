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
// None when both are there.
Message updateProblem(const Launcher& launcher)
{
    std::string problem = scriptProblem(launcher.gameRoot + "/" + kUpdateScriptName,
                                        kUpdateScriptName, "the game folder", false);
    if (!problem.empty()) {
        return {MessageId::updateScriptProblem, {textArg("text", std::move(problem))}};
    }
    const std::string python = interpreterFor(launcher);
    const bool found =
        python.find('/') != std::string::npos ? pathExists(python) : programOnPath(python);
    return found ? Message{} : Message{MessageId::noPython, {}};
}

// Keeps `message` as the update's last word, and reports it as the answer
// to the press when `showStatus`.
TaskReport report(Launcher& launcher, const Message& message, bool showStatus)
{
    launcher.update.lastWord = message;
    return showStatus ? taskSays(message) : TaskReport{};
}

Message latestVersionMessage()
{
    return {MessageId::latestVersion, {}};
}

TaskReport finishFailed(Launcher& launcher, const std::string& line, int exitCode)
{
    if (launcher.update.atStartup) {
        return {}; // a failed start-up check leaves everything as it was
    }
    // latestVersion stays, so a failed install can be tried again.
    return report(launcher, updateFailedMessage(line, exitCode), true);
}

TaskReport finishInstall(Launcher& launcher, const std::string& line)
{
    launcher.update.latestVersion.clear();
    return report(launcher, line.empty() ? latestVersionMessage() : updatedMessage(line), true);
}

TaskReport finishCheck(Launcher& launcher, const std::string& line)
{
    launcher.update.latestVersion = line;
    return report(launcher, line.empty() ? latestVersionMessage() : versionAvailableMessage(line),
                  !launcher.update.atStartup);
}

} // namespace

TaskReport startUpdate(Launcher& launcher, bool atStartup)
{
    if (launcher.update.process != nullptr) {
        return {};
    }
    if (!launcher.hasVersionFile) {
        return atStartup ? TaskReport{} : taskSays(MessageId::sourceCheckout);
    }
    const bool install = !launcher.update.latestVersion.empty();
    if (install && launcher.build.process != nullptr) {
        return taskSays(MessageId::waitForBuild);
    }
    if (Message problem = updateProblem(launcher); !isEmpty(problem)) {
        return atStartup ? TaskReport{} : report(launcher, problem, true);
    }
    launcher.update.atStartup = atStartup;
    launcher.update.output.clear();
    launcher.update.process =
        startCapturedScript(interpreterFor(launcher), launcher.gameRoot + "/" + kUpdateScriptName,
                            install ? "install" : "check");
    const bool started = launcher.update.process != nullptr;
    launcher.update.installing = install && started;
    if (launcher.update.installing) {
        launcher.update.progress = {MessageId::progressDownloading,
                                    {textArg("version", launcher.update.latestVersion)}};
    }
    if (atStartup) {
        return {};
    }
    if (!started) {
        return report(launcher, cannotRunUpdateMessage(SDL_GetError()), true);
    }
    if (install) {
        return report(
            launcher,
            {MessageId::downloadingUpdate, {textArg("version", launcher.update.latestVersion)}},
            true);
    }
    return report(launcher, {MessageId::checkingForUpdates, {}}, true);
}

TaskReport pollUpdate(Launcher& launcher)
{
    if (launcher.update.process == nullptr) {
        return {};
    }
    // Emptied every frame, so a script that prints more than a pipe holds
    // never waits for the launcher to read.
    drainOutput(launcher.update.process, launcher.update.output, kDrainBytesPerFrame);
    int exitCode = 0;
    if (!pollProcess(launcher.update.process, &exitCode)) {
        return {};
    }
    launcher.update.output += collectOutput(launcher.update.process);
    const bool wasInstall = launcher.update.installing;
    launcher.update.process = nullptr;
    launcher.update.installing = false;
    launcher.update.progress = {};
    const std::string line = lastNonBlankLine(launcher.update.output);
    launcher.update.output.clear();
    if (exitCode != 0) {
        return finishFailed(launcher, line, exitCode);
    }
    if (wasInstall) {
        return finishInstall(launcher, line);
    }
    return finishCheck(launcher, line);
}

Message updateFailedMessage(const std::string& line, int exitCode)
{
    // The script's own last line says what went wrong, in its words.
    if (!line.empty()) {
        return plainMessage(line);
    }
    return {MessageId::updateFailedExit, {textArg("code", std::to_string(exitCode))}};
}

Message updatedMessage(const std::string& version)
{
    return {MessageId::updated, {textArg("version", version)}};
}

Message versionAvailableMessage(const std::string& version)
{
    return {MessageId::versionAvailable, {textArg("version", version)}};
}

Message cannotRunUpdateMessage(std::string_view reason)
{
    return {MessageId::cannotRunUpdate, {textArg("reason", std::string(reason))}};
}

void stopUpdate(Launcher& launcher, uint64_t budgetMs)
{
    if (launcher.update.process == nullptr) {
        return;
    }
    killAndReapWithin(launcher.update.process, budgetMs);
    launcher.update.process = nullptr;
    launcher.update.installing = false;
    launcher.update.output.clear();
    launcher.update.progress = {};
}
