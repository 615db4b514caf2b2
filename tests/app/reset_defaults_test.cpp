// The two-press Reset Defaults of a tab, on the fake clock.
#include <gtest/gtest.h>

#include "app/actions.h"
#include "core/launcher.h"
#include "offscreen_launcher.h"
#include "screens/tabs.h"
#include "settings/catalogue.h"
#include "settings/choices.h"

namespace {

// A launcher on the Video tab with every Video row moved off its default.
Launcher videoTabOffDefaults()
{
    Launcher launcher;
    initDefaultChoices(launcher, 1200);
    launcher.choices = launcher.defaultChoices;
    launcher.tab = 1;
    for (int32_t r : kTabDefs[1].rows) {
        stepChoice(launcher, r, 1);
    }
    launcher.choices[keyboardPlayer] = 2; // another tab's row
    launcher.isoPath = "/games/disc2.iso";
    return launcher;
}

TEST(ResetDefaults, SecondPressWithinWindowRestoresTheTab)
{
    FakeClock clock;
    Launcher launcher = videoTabOffDefaults();
    pressResetDefaults(launcher);
    EXPECT_EQ(launcher.statusMessage, "Click Confirm Reset? again to restore defaults on Video");
    EXPECT_EQ(launcher.resetConfirm.tab, 1);
    EXPECT_EQ(launcher.resetConfirm.until, clock.now + 4000);
    EXPECT_NE(launcher.choices[resolution], launcher.defaultChoices[resolution]);

    clock.advance(3000);
    pressResetDefaults(launcher);
    EXPECT_EQ(launcher.statusMessage, "Defaults restored on Video");
    EXPECT_EQ(launcher.resetConfirm.tab, -1);
    for (int32_t r : kTabDefs[1].rows) {
        EXPECT_EQ(launcher.choices[r], launcher.defaultChoices[r]) << kSettingDefs[r].label;
    }
    EXPECT_EQ(launcher.choices[resolution], 2); // the display's 1080p, not a fixed value
    EXPECT_EQ(launcher.choices[keyboardPlayer], 2);
    EXPECT_EQ(launcher.isoPath, "/games/disc2.iso");
}

TEST(ResetDefaults, WindowEndsAtFourSeconds)
{
    // The window is half-open: at exactly 4000 ms it has closed.
    for (uint64_t gap : {uint64_t{4000}, uint64_t{5000}}) {
        FakeClock clock;
        Launcher launcher = videoTabOffDefaults();
        const auto before = launcher.choices;
        pressResetDefaults(launcher);
        clock.advance(gap);
        pressResetDefaults(launcher);
        EXPECT_EQ(launcher.choices, before) << gap;
        EXPECT_EQ(launcher.statusMessage,
                  "Click Confirm Reset? again to restore defaults on Video");
        EXPECT_EQ(launcher.resetConfirm.until, clock.now + 4000);
    }
}

// A double click is one intent: a press sooner than kConfirmMinGapMs after
// the arming one restores nothing and keeps the confirmation as the first
// press armed it (its window is not restarted), so the press the player
// means afterwards, counted from the first, restores the tab.
TEST(ResetDefaults, APressTooSoonAfterTheFirstDoesNothing)
{
    EXPECT_EQ(kConfirmMinGapMs, 300u);
    for (uint64_t soon : {uint64_t{0}, uint64_t{1}, uint64_t{40}, kConfirmMinGapMs - 1}) {
        SCOPED_TRACE(soon);
        FakeClock clock;
        Launcher launcher = videoTabOffDefaults();
        const auto before = launcher.choices;
        pressResetDefaults(launcher);
        const Confirmation armed = launcher.resetConfirm;
        clock.advance(soon);
        launcher.statusMessage = {}; // as every press's prologue clears it
        pressResetDefaults(launcher);
        EXPECT_EQ(launcher.choices, before);
        EXPECT_EQ(launcher.resetConfirm.until, armed.until) << "not armed again";
        EXPECT_EQ(launcher.resetConfirm.tab, 1);
        EXPECT_EQ(launcher.statusMessage,
                  "Click Confirm Reset? again to restore defaults on Video");

        clock.now = armed.armedAt + kConfirmMinGapMs;
        pressResetDefaults(launcher);
        EXPECT_EQ(launcher.statusMessage, "Defaults restored on Video");
        EXPECT_EQ(launcher.choices[resolution], launcher.defaultChoices[resolution]);
    }
}

TEST(ResetDefaults, PressOnAnotherTabOnlyArmsThatTab)
{
    FakeClock clock;
    Launcher launcher = videoTabOffDefaults();
    pressResetDefaults(launcher);
    launcher.tab = 2; // Audio; the tab change itself would clear it too
    launcher.choices[audioOutput] = 1;
    pressResetDefaults(launcher);
    EXPECT_EQ(launcher.resetConfirm.tab, 2);
    EXPECT_EQ(launcher.choices[audioOutput], 1);
    EXPECT_NE(launcher.choices[resolution], launcher.defaultChoices[resolution]);
}

TEST(ResetDefaults, UpdatesTabLeavesReleaseCheckAlone)
{
    FakeClock clock;
    Launcher launcher;
    initDefaultChoices(launcher, 720);
    launcher.tab = kUpdatesTab;
    launcher.choices[checkAtStartup] = 0;
    pressResetDefaults(launcher);
    clock.advance(kConfirmMinGapMs);
    pressResetDefaults(launcher);
    EXPECT_EQ(launcher.choices[checkAtStartup], 1);
    EXPECT_EQ(launcher.choices[releaseCheck], 0);
    EXPECT_EQ(launcher.statusMessage, "Defaults restored on Updates");
}

TEST(ResetDefaults, GameTabHasNone)
{
    FakeClock clock;
    Launcher launcher;
    launcher.tab = kGameTab;
    launcher.statusMessage = plainMessage("unchanged");
    pressResetDefaults(launcher);
    pressResetDefaults(launcher);
    EXPECT_EQ(launcher.resetConfirm.tab, -1);
    EXPECT_EQ(launcher.statusMessage, "unchanged");
}

} // namespace
