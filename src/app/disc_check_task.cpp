#include "app/disc_check_task.h"

#include <initializer_list>

#include "core/launcher.h"
#include "core/util.h"
#include "screens/tabs.h"
#include "tasks/disc_check_job.h"

namespace {

// The ids of the disc sentence (screens/tabs.h discStatusMessage): a status
// line that holds one is kept as the sentence stands now.
bool isDiscSentence(const Message& message)
{
    const MessageId id = message.id;
    const auto within = [id](MessageId first, MessageId last) { return id >= first && id <= last; };
    return within(MessageId::discNoneNotBuilt, MessageId::discKnownBare) ||
           within(MessageId::discCheckPercent, MessageId::discCheckUnreadable) ||
           id == MessageId::driveNotAnswering;
}

void sayManifestProblem(const DiscCheckRun& run)
{
    if (run.outcome && !run.outcome->manifestProblem.empty()) {
        printLauncherLine("cannot use %s: %s", kDiscManifestFile,
                          run.outcome->manifestProblem.c_str());
    }
}

} // namespace

void startDiscCheck(Launcher& launcher)
{
    stopDiscCheck(launcher);
    launcher.discCheck.reset();
    const bool xbox = launcher.isoIdentity && launcher.isoIdentity->kind == DiscKind::xbox;
    if (launcher.isoPath.empty() || !xbox || taskPanelShown(launcher)) {
        return;
    }
    launcher.discCheck = startDiscCheckRun(launcher.gameRoot, launcher.isoPath, ticksNow());
}

void pollDiscCheck(Launcher& launcher)
{
    DiscCheckRun* run = launcher.discCheck.get();
    if (run == nullptr || run->job == nullptr) {
        return;
    }
    if (taskPanelShown(launcher) || run->path != launcher.isoPath) {
        // A build started (or the image changed under it): the build reads
        // the drive now.
        stopDiscCheck(launcher);
        return;
    }
    if (!pollDiscCheckRun(*run, ticksNow())) {
        return;
    }
    sayManifestProblem(*run);
    if (isDiscSentence(launcher.statusMessage)) {
        launcher.statusMessage = discStatusMessage(launcher);
    }
}

uint64_t discCheckDeadline(const Launcher& launcher)
{
    return launcher.discCheck != nullptr ? discCheckRunDeadline(*launcher.discCheck) : 0;
}

void stopDiscCheck(Launcher& launcher)
{
    if (launcher.discCheck != nullptr) {
        stopDiscCheckRun(*launcher.discCheck);
    }
}

Message discCheckBuildWarning(const Launcher& launcher)
{
    if (launcher.discCheck == nullptr || launcher.discCheck->path != launcher.isoPath) {
        return {};
    }
    return discCheckWarning(*launcher.discCheck, fileNameOf(launcher.isoPath));
}
