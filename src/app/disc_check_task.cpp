#include "app/disc_check_task.h"

#include <initializer_list>

#include "core/launcher.h"
#include "core/util.h"
#include "screens/disc_tags.h"
#include "screens/tabs.h"
#include "tasks/disc_check_job.h"
#include "tasks/disc_check_keep.h"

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

// What went wrong beside the answer, on standard error: a manifest that
// cannot be used, an answer that could not be kept.
void sayCheckProblems(const Launcher& launcher, DiscCheckRun& run)
{
    if (!run.outcome || run.problemsSaid) {
        return;
    }
    run.problemsSaid = true;
    if (!run.outcome->manifestProblem.empty()) {
        printLauncherLine("cannot use %s: %s", kDiscManifestFile,
                          run.outcome->manifestProblem.c_str());
    }
    if (run.outcome->keepFailure) {
        const std::string kept = launcher.gameRoot + "/" + kKeptDiscChecksFile;
        printLauncherLine("cannot write %s: %s", kept.c_str(),
                          run.outcome->keepFailure->reason.c_str());
    }
}

// A check of the chosen path that a new one may carry on: one still
// reading, or one whose answer is about the image itself. A stopped check,
// one that could not read the image and one without a manifest are asked
// again.
bool mayCarryOn(const Launcher& launcher, const DiscCheckRun* run)
{
    if (run == nullptr || run->path != launcher.isoPath || run->stopped) {
        return false;
    }
    if (run->job != nullptr) {
        return true;
    }
    return run->outcome && run->outcome->checked && isKeptDiscCheckKind(run->outcome->answer.kind);
}

} // namespace

void startDiscCheck(Launcher& launcher)
{
    std::shared_ptr<DiscCheckRun> before = std::move(launcher.discCheck);
    launcher.discCheck.reset();
    const bool xbox = launcher.isoIdentity && launcher.isoIdentity->kind == DiscKind::xbox;
    if (launcher.isoPath.empty() || !xbox || taskPanelShown(launcher)) {
        if (before != nullptr) {
            stopDiscCheckRun(*before);
        }
        return;
    }
    // The same disc chosen again: the check goes on (or its answer stands)
    // unless the new run finds the image or the manifest changed.
    if (before != nullptr && !mayCarryOn(launcher, before.get())) {
        stopDiscCheckRun(*before);
        before.reset();
    }
    launcher.discCheck =
        startDiscCheckRun(launcher.gameRoot, launcher.isoPath, ticksNow(), std::move(before));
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
    if (run->outcome && run->outcome->sameAsBefore && run->before != nullptr) {
        // The image is as it was: the check before carries on.
        launcher.discCheck = std::move(run->before);
        run = launcher.discCheck.get();
    }
    sayCheckProblems(launcher, *run);
    if (run->outcome && run->outcome->checked) {
        noteDiscCheck(launcher.discTags, run->path, keptCheckOf(run->outcome->answer.kind));
    }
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
