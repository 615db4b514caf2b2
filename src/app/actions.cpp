#include "app/actions.h"

#include <cstdio>

#include "app/disc_choice.h"
#include "app/selection.h"
#include "core/launcher.h"
#include "core/signals.h"
#include "core/util.h"
#include "settings/catalogue.h"
#include "settings/settings_file.h"
#include "tasks/build.h"
#include "tasks/disc_search.h"
#include "tasks/update.h"
#include "ui/layout.h"

#ifndef LAUNCHER_INVITE_URL
#define LAUNCHER_INVITE_URL "https://discord.gg/valdremoscrix"
#endif

namespace {
// openingGuard's answer when none of its checks decided.
constexpr int kNotDecided = -2;

// Why a built game may not start now because of the build lock: a build
// of another launcher (or what is left of one) is rewriting the game files,
// or the game folder does not answer (its save would not either). Empty
// when it may. A lock file that cannot be tested does not stop the game,
// which then starts as it always has; standard error says why the look
// failed.
MessageId buildLockRefusal(const Launcher& launcher)
{
    const BuildLockProbe probe = probeBuildLockWithin(launcher.gameRoot);
    switch (probe.state) {
    case BuildLockState::held:
        return MessageId::buildRunsElsewhere;
    case BuildLockState::silent:
        return MessageId::folderNotAnswering;
    case BuildLockState::unreadable:
        printLauncherLine("cannot test %s: %s", buildLockPath(launcher.gameRoot).c_str(),
                          probe.failure ? probe.failure->reason.c_str() : "");
        return MessageId::none;
    case BuildLockState::free:
        break;
    }
    return MessageId::none;
}

void refuseDuringInstall(Launcher& launcher)
{
    moveTo(launcher, kUpdatesTab, 0);
    launcher.statusMessage = {MessageId::waitForUpdate, {}};
}

// The checks that play and the primary button open with (see
// startRefusal): an install that runs refuses and shows the Updates tab, a
// build that runs refuses (play also selects the Build Game row), and a
// built game starts unless an install finished (the player reopens the
// launcher and rebuilds first), the settings file could not be read (its
// save would fail, and a failed save never starts the game) or a build of
// another launcher holds the game folder's lock. kNotDecided when the game
// is not built: play and the primary button go on differently.
int openingGuard(Launcher& launcher, bool selectBuildRow)
{
    const StartRefusal refusal = startRefusal(launcher);
    switch (refusal) {
    case StartRefusal::none:
    case StartRefusal::buildElsewhere:
        // What the frame loop last saw of the lock may be a moment old: the
        // lock is looked at again now.
        if (const MessageId lockRefusal = buildLockRefusal(launcher);
            lockRefusal != MessageId::none) {
            launcher.statusMessage = {lockRefusal, {}};
            return kKeepRunning;
        }
        return kStartGame;
    case StartRefusal::notBuilt:
        return kNotDecided;
    case StartRefusal::installRunning:
        refuseDuringInstall(launcher);
        return kKeepRunning;
    case StartRefusal::buildRunning:
        if (selectBuildRow) {
            moveTo(launcher, kGameTab, kBuildGamePos);
        }
        break;
    case StartRefusal::reopenAfterInstall:
    case StartRefusal::settingsUnreadable:
        break;
    }
    launcher.statusMessage = startRefusalSaid(launcher, refusal);
    return kKeepRunning;
}

} // namespace

int activateRow(Launcher& launcher, int32_t row)
{
    switch (row) {
    case releaseCheck:
        showTaskReport(launcher, startUpdateFor(launcher, false));
        return kKeepRunning;
    case discImage:
        if (taskPanelShown(launcher)) {
            launcher.statusMessage = {MessageId::waitForTask, {}};
        } else {
            showIsoDialog(launcher);
        }
        return kKeepRunning;
    case buildGame:
        if (launcher.build.process != nullptr) {
            showTaskReport(launcher, cancelBuildFor(launcher));
        } else {
            showTaskReport(launcher, startBuildFor(launcher));
        }
        return kKeepRunning;
    case startGame:
        return playGuard(launcher);
    default:
        stepChoice(launcher, row, 1);
        return kKeepRunning;
    }
}

int playGuard(Launcher& launcher)
{
    if (const int decided = openingGuard(launcher, true); decided != kNotDecided) {
        return decided;
    }
    moveTo(launcher, kGameTab, launcher.isoPath.empty() ? kDiscImagePos : kBuildGamePos);
    launcher.statusMessage = {MessageId::buildFirst, {}};
    return kKeepRunning;
}

int quitSignalGuard(Launcher& launcher)
{
    if (installRunning(launcher)) {
        refuseDuringInstall(launcher);
        launcher.quitAfterInstall = true;
        return kKeepRunning;
    }
    return kQuit;
}

int exitGuard(Launcher& launcher)
{
    if (installRunning(launcher)) {
        refuseDuringInstall(launcher);
        return kKeepRunning;
    }
    if (launcher.build.process == nullptr) {
        return kQuit;
    }
    const uint64_t now = ticksNow();
    switch (pressOn(launcher.exitConfirm, ConfirmKind::exitDuringBuild, now)) {
    case ConfirmPress::confirms:
        return kQuit;
    case ConfirmPress::tooSoon:
        launcher.statusMessage = launcher.exitConfirm.said; // still asks, as before the press
        return kKeepRunning;
    case ConfirmPress::arms:
        break;
    }
    Message said{MessageId::exitArmed, {}};
    launcher.exitConfirm = armConfirmation(ConfirmKind::exitDuringBuild, now, said);
    launcher.statusMessage = std::move(said);
    return kKeepRunning;
}

int primaryButton(Launcher& launcher)
{
    if (const int decided = openingGuard(launcher, false); decided != kNotDecided) {
        return decided;
    }
    if (!launcher.isoPath.empty()) {
        moveTo(launcher, kGameTab, kBuildGamePos);
        showTaskReport(launcher, startBuildFor(launcher));
        return kKeepRunning;
    }
    moveTo(launcher, kGameTab, kDiscImagePos);
    showIsoDialog(launcher);
    return kKeepRunning;
}

void openCommunityInvite(Launcher&)
{
    startWithCleanSignals([] { SDL_OpenURL(LAUNCHER_INVITE_URL); });
}
