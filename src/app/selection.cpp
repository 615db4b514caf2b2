/*
 * Moves the selection, keeps the status line and the two-press confirmations in step, and links
 * the launcher to its build and update tasks. The calls into a task gather what it needs from the
 * launcher and return its report without showing it. The caller then passes that report to
 * showTaskReport, which changes the status line, the confirmations and, when a build ends, the
 * selection. A confirmation whose until is 0 counts as not armed.
 */
#include "app/selection.h"

#include <utility>

#include "app/disc_check_task.h"
#include "core/launcher.h"
#include "core/rows.h"
#include "core/util.h"

void moveTo(Launcher& launcher, int32_t tab, int32_t row)
{
    launcher.contentFocus = true;
    launcher.tab = tab;
    launcher.list.focus = row;
    launcher.list.scroll = 0;
}

void inputPrologue(Launcher& launcher, bool fromGamepad)
{
    launcher.usingGamepad = fromGamepad;
    // The old text is kept in clearedStatus for this input; a move alone does not promise an empty
    // source, so the line is then reset.
    launcher.clearedStatus = std::move(launcher.statusMessage);
    launcher.statusMessage = {};
    // Only a lapsed confirmation goes, so a second press in time still finds it armed.
    if (!confirmationArmed(launcher.resetConfirm, ticksNow())) {
        disarm(launcher.resetConfirm);
    }
}

void lapseConfirmations(Launcher& launcher)
{
    const uint64_t now = ticksNow();
    // The exit guard's window ends with the build it guards.
    Confirmation& exit = launcher.exitConfirm;
    if (exit.until != 0 && (!confirmationArmed(exit, now) || launcher.build.process == nullptr)) {
        disarm(exit);
    }
    Confirmation& pending = launcher.buildConfirm;
    if (pending.until == 0 || confirmationArmed(pending, now)) {
        return;
    }
    // A newer message that has replaced the question stays on the line.
    if (launcher.statusMessage == pending.said) {
        launcher.statusMessage = {}; // what it said is no longer true
    }
    disarm(pending);
}

void showTaskReport(Launcher& launcher, const TaskReport& report)
{
    // This comes before the switch, so a confirmation armed there by the same report survives.
    if (report.confirmUsed) {
        disarm(launcher.buildConfirm);
    }
    if (launcher.build.process == nullptr) {
        disarm(launcher.exitConfirm); // no build is left for a second exit to stop
    }
    switch (report.news) {
    case TaskNews::none:
        return;
    case TaskNews::started:
        launcher.statusMessage = {};
        disarm(launcher.exitConfirm); // it guards a build, and this one is new
        return;
    case TaskNews::says:
        launcher.statusMessage = report.message;
        return;
    case TaskNews::asksConfirm:
        // The confirmation gets the same message as the status line, which lets lapseConfirmations
        // recognise it later.
        launcher.buildConfirm = armConfirmation(report.confirm, ticksNow(), report.message);
        launcher.statusMessage = report.message;
        return;
    case TaskNews::buildDone:
    case TaskNews::buildFailed:
        launcher.gameBuilt = report.gameBuilt;
        launcher.statusMessage = report.message;
        disarm(launcher.exitConfirm); // the build it guarded has ended
        if (launcher.tab == kGameTab) {
            moveTo(launcher, kGameTab,
                   report.news == TaskNews::buildDone ? kStartGamePos : kBuildGamePos);
        }
        return;
    }
}

BuildScene buildSceneOf(const Launcher& launcher)
{
    BuildScene scene;
    scene.gameRoot = launcher.gameRoot;
    scene.isoPath = launcher.isoPath;
    scene.gameBuilt = launcher.gameBuilt;
    scene.installRunning = installRunning(launcher);
    scene.discWarning = discBuildWarning(launcher.isoIdentity, launcher.expectedTitleId);
    // The disc check is asked only when the known identity gives no warning.
    if (isEmpty(scene.discWarning)) {
        scene.discWarning = discCheckBuildWarning(launcher);
    }
    scene.confirm = launcher.buildConfirm;
    return scene;
}

UpdateScene updateSceneOf(const Launcher& launcher)
{
    return {launcher.gameRoot, launcher.hasVersionFile, launcher.build.process != nullptr};
}

TaskReport startBuildFor(Launcher& launcher)
{
    TaskReport report = startBuild(launcher.build, buildSceneOf(launcher));
    // If startBuild only asked for confirmation, neither condition holds and the disc check keeps
    // running.
    if (buildStartPending(launcher.build) || launcher.build.process != nullptr) {
        // The build goes ahead: it reads the drive now, not the check.
        stopDiscCheck(launcher);
    }
    return report;
}

TaskReport pollBuildFor(Launcher& launcher)
{
    return pollBuild(launcher.build, buildSceneOf(launcher));
}

TaskReport cancelBuildFor(Launcher& launcher)
{
    return cancelBuild(launcher.build);
}

TaskReport startUpdateFor(Launcher& launcher, bool atStartup)
{
    return startUpdate(launcher.update, updateSceneOf(launcher), atStartup);
}

TaskReport pollUpdateFor(Launcher& launcher)
{
    return pollUpdate(launcher.update);
}
