/*
 * Runs the release update script as a child process, one at a time, and turns its exit code and
 * last output line into messages. startUpdate launches a check or, once a check has left a version
 * in latestVersion, an install; pollUpdate drains the pipe and hands a finished run to one of the
 * finish helpers. UpdateTask carries everything between those calls, so the run's kind and its
 * start-up flag are set at the start and read at the end.
 */
#include "tasks/update.h"

#include "core/util.h"
#include "tasks/process.h"

namespace {

std::string interpreterFor(const std::string& gameRoot)
{
    // The game's own environment comes first; the bare name is left to a search of PATH.
    const std::string privatePython = gameRoot + "/private/venv/bin/python3";
    return pathExists(privatePython) ? privatePython : "python3";
}

// Why the update cannot run: its script or the interpreter is missing.
// None when both are there.
Message updateProblem(const std::string& gameRoot)
{
    // No execute bit is asked for, since the script is handed to the interpreter as an argument.
    if (std::optional<Message> problem =
            scriptProblem(gameRoot + "/" + kUpdateScriptName, kUpdateScriptName, false)) {
        return std::move(*problem);
    }
    const std::string python = interpreterFor(gameRoot);
    // A slash marks the private interpreter's path, checked on disk; plain python3 is looked for
    // on PATH.
    const bool found =
        python.find('/') != std::string::npos ? pathExists(python) : programOnPath(python);
    return found ? Message{} : Message{MessageId::noPython, {}};
}

// Keeps `message` as the update's last word, and reports it as the answer
// to the press when `showStatus`.
TaskReport report(UpdateTask& update, const Message& message, bool showStatus)
{
    update.updateMessage = message;
    return showStatus ? taskSays(message) : TaskReport{};
}

Message latestVersionMessage()
{
    return {MessageId::latestVersion, {}};
}

TaskReport finishFailed(UpdateTask& update, const std::string& line, int exitCode)
{
    if (update.atStartup) {
        return {}; // a failed start-up check leaves everything as it was
    }
    // latestVersion stays, so a failed install can be tried again.
    return report(update, updateFailedMessage(line, exitCode), true);
}

TaskReport finishInstall(UpdateTask& update, const std::string& line)
{
    // With no version waiting, the next press checks again instead of repeating the install.
    update.latestVersion.clear();
    if (line.empty()) {
        return report(update, latestVersionMessage(), true);
    }
    // Kept apart from updateMessage, which a later check overwrites.
    update.installed = updatedMessage(line);
    return report(update, update.installed, true);
}

TaskReport finishCheck(UpdateTask& update, const std::string& line)
{
    // An empty line, meaning nothing newer, also clears the version, so the next press is a check
    // again; a found 1.5 makes it an install.
    update.latestVersion = line;
    return report(update, line.empty() ? latestVersionMessage() : versionAvailableMessage(line),
                  !update.atStartup);
}

} // namespace

TaskReport startUpdate(UpdateTask& update, const UpdateScene& scene, bool atStartup)
{
    if (update.process != nullptr) {
        return {};
    }
    if (!scene.hasVersionFile) {
        return atStartup ? TaskReport{} : taskSays(MessageId::sourceCheckout);
    }
    const bool install = !update.latestVersion.empty();
    // Only an install waits for the build; a check may run beside it.
    if (install && scene.buildRunning) {
        return taskSays(MessageId::waitForBuild);
    }
    if (Message problem = updateProblem(scene.gameRoot); !isEmpty(problem)) {
        return atStartup ? TaskReport{} : report(update, problem, true);
    }
    // Set only past the refusals above, so it describes the run that finishFailed and finishCheck
    // will judge.
    update.atStartup = atStartup;
    update.output.clear();
    const Result<SDL_Process*> process = startCapturedScript(
        interpreterFor(scene.gameRoot), scene.gameRoot + "/" + kUpdateScriptName,
        install ? "install" : "check");
    update.process = process.value;
    const bool started = process.ok();
    update.installing = install && started;
    if (update.installing) {
        update.progressLine = {MessageId::progressDownloading,
                               {textArg("version", update.latestVersion)}};
    }
    if (atStartup) {
        return {};
    }
    if (!started) {
        return report(update, cannotRunUpdateMessage(process.failure->reason), true);
    }
    if (install) {
        return report(update,
                      {MessageId::downloadingUpdate, {textArg("version", update.latestVersion)}},
                      true);
    }
    return report(update, {MessageId::checkingForUpdates, {}}, true);
}

TaskReport pollUpdate(UpdateTask& update)
{
    if (update.process == nullptr) {
        return {};
    }
    // Emptied every frame, so a script that prints more than a pipe holds
    // never waits for the launcher to read.
    drainOutput(update.process, update.output, kDrainBytesPerFrame);
    int exitCode = 0;
    if (!pollProcess(update.process, &exitCode)) {
        return {};
    }
    // Picks up what arrived after the drain above and releases the child, so the pointer has to be
    // dropped next.
    update.output += collectOutput(update.process);
    // Copied before the reset below, which would make a finished install look like a check.
    const bool wasInstall = update.installing;
    update.process = nullptr;
    update.installing = false;
    update.progressLine = {};
    const std::string line = lastNonBlankLine(update.output);
    update.output.clear();
    // The exit code decides before the kind of run does, so a failed script's last line is not
    // taken for a version.
    if (exitCode != 0) {
        return finishFailed(update, line, exitCode);
    }
    if (wasInstall) {
        return finishInstall(update, line);
    }
    return finishCheck(update, line);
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

// A found latestVersion and the last updateMessage survive; only the run's own state is reset.
void stopUpdate(UpdateTask& update, uint64_t budgetMs)
{
    if (update.process == nullptr) {
        return;
    }
    killAndReapWithin(update.process, budgetMs);
    update.process = nullptr;
    update.installing = false;
    update.output.clear();
    update.progressLine = {};
}
