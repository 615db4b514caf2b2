#include "app/selection.h"

#include <utility>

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
    launcher.clearedStatus = std::move(launcher.statusMessage);
    launcher.statusMessage.clear();
    if (ticksNow() >= launcher.resetConfirmUntil) {
        launcher.resetConfirmTab = -1;
    }
}

void lapseConfirmations(Launcher& launcher)
{
    PendingConfirmation& pending = launcher.buildConfirm;
    if (pending.until == 0 || confirmationArmed(pending)) {
        return;
    }
    if (launcher.statusMessage == pending.said) {
        launcher.statusMessage.clear(); // what it said is no longer true
    }
    pending = {};
}

void showTaskReport(Launcher& launcher, const TaskReport& report)
{
    switch (report.news) {
    case TaskNews::none:
        return;
    case TaskNews::started:
        launcher.statusMessage.clear();
        return;
    case TaskNews::says:
        launcher.statusMessage = report.text;
        return;
    case TaskNews::buildDone:
    case TaskNews::buildFailed:
        launcher.statusMessage = report.text;
        if (launcher.tab == kGameTab) {
            moveTo(launcher, kGameTab,
                   report.news == TaskNews::buildDone ? kStartGamePos : kBuildGamePos);
        }
        return;
    }
}
