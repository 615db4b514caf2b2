// The settings catalogue: value texts, stepping with wrap-around, the
// resolution for a display height and the default choices.
#include <gtest/gtest.h>

#include "core/launcher.h"
#include "settings/catalogue.h"
#include "settings/choices.h"
#include "test_support.h"

namespace {

struct ValueTextCase {
    int32_t row;
    int32_t choice;
    const char* text;
};

const ValueTextCase kValueTexts[] = {
    {resolution, 0, "480p"},
    {resolution, 4, "2160p"},
    {displayMode, 0, "Windowed"},
    {displayMode, 2, "Fullscreen"},
    {msaa, 0, "Off"},
    {msaa, 1, "2x"},
    {msaa, 3, "8x"},
    {smaa, 0, "Off"},
    {smaa, 1, "On"},
    {sharpening, 3, "High"},
    {ambientOcclusion, 1, "On"},
    {lighting, 0, "Original"},
    {lighting, 1, "Per-pixel"},
    {aspectRatio, 2, "16:10"},
    {aspectRatio, 3, "21:9"},
    {frameRate, 0, "60 fps"},
    {frameRate, 3, "240 fps"},
    {audioOutput, 1, "5.1"},
    {hitVoices, 0, "Off"},
    {hitVoices, 3, "Loud"},
    {introMovies, 1, "Skip"},
    {unlocks, 0, "Everything"},
    {unlocks, 1, "Earn"},
    {cpuCostumes, 1, "Random"},
    {freeCamera, 1, "On"},
    {dedicationCard, 1, "Hide"},
    {textureDump, 1, "PNG"},
    {textureDump, 2, "DDS"},
    {keyboardPlayer, 0, "P1"},
    {keyboardPlayer, 3, "P4"},
    {keyboardPlayer, 5, "P2"}, // only the two low bits count
    {checkAtStartup, 1, "On"},
    {releaseCheck, 0, "Off"},
};

TEST(Catalogue, ValueTexts)
{
    for (const ValueTextCase& c : kValueTexts) {
        EXPECT_EQ(settingValueText(c.row, c.choice), c.text)
            << kSettingDefs[c.row].label << " choice " << c.choice;
    }
}

TEST(Catalogue, EveryChoiceOfEveryRowHasText)
{
    for (int32_t r = 0; r < kSettingRowCount; ++r) {
        for (int32_t c = 0; c < choiceCount(r); ++c) {
            EXPECT_FALSE(settingValueText(r, c).empty()) << kSettingDefs[r].label << " " << c;
        }
    }
}

TEST(Catalogue, TabsListEveryRowOnce)
{
    std::array<int, kSettingRowCount> seen{};
    for (const TabDef& tab : kTabDefs) {
        for (int32_t r : tab.rows) {
            ++seen[r];
        }
    }
    for (int32_t r = 0; r < kSettingRowCount; ++r) {
        EXPECT_EQ(seen[r], 1) << kSettingDefs[r].label;
    }
    EXPECT_EQ(tabRowAt(kGameTab, kStartGamePos), startGame);
    EXPECT_EQ(tabRowAt(kGameTab, kDiscImagePos), discImage);
    EXPECT_EQ(tabRowAt(kGameTab, kBuildGamePos), buildGame);
    EXPECT_EQ(tabRowAt(1, 2), aspectRatio); // tab order differs from catalogue order
    EXPECT_EQ(tabRowAt(1, 9), -1);
}

struct StepCase {
    int32_t row;
    int32_t from;
    int32_t step;
    int32_t to;
};

const StepCase kSteps[] = {
    {keyboardPlayer, 3, 1, 0},  // P4 forward gives P1
    {keyboardPlayer, 0, -1, 3}, // P1 back gives P4
    {smaa, 1, 1, 0},
    {smaa, 0, 1, 1},
    {resolution, 4, 1, 0},
    {resolution, 0, -1, 4},
    {displayMode, 1, -1, 0},
    {textureDump, 2, 1, 0},
    {startGame, 0, 1, 0}, // an action row has one choice and stays at 0
};

TEST(Catalogue, StepChoiceWrapsBothWays)
{
    Launcher launcher;
    for (const StepCase& c : kSteps) {
        launcher.choices[c.row] = c.from;
        stepChoice(launcher, c.row, c.step);
        EXPECT_EQ(launcher.choices[c.row], c.to)
            << kSettingDefs[c.row].label << " from " << c.from << " by " << c.step;
    }
}

TEST(Catalogue, TwoChoiceRowSteppedTwiceReturns)
{
    Launcher launcher;
    launcher.choices[introMovies] = 0;
    stepChoice(launcher, introMovies, 1);
    stepChoice(launcher, introMovies, 1);
    EXPECT_EQ(launcher.choices[introMovies], 0);
}

TEST(Catalogue, ResolutionChoiceForHeight)
{
    const std::pair<int32_t, int32_t> cases[] = {
        {-5, 0},  {0, 0},    {100, 0},  {479, 0},  {480, 0},  {719, 0},  {720, 1},
        {800, 1}, {1080, 2}, {1200, 2}, {1440, 3}, {2160, 4}, {5000, 4},
    };
    for (auto [height, choice] : cases) {
        EXPECT_EQ(resolutionChoiceForHeight(height), choice) << height;
    }
}

TEST(Catalogue, DefaultChoicesFollowDisplayHeight)
{
    Launcher launcher;
    initDefaultChoices(launcher, 1200);
    EXPECT_EQ(launcher.defaultChoices[resolution], 2);
    EXPECT_EQ(launcher.defaultChoices[displayMode], 1);
    EXPECT_EQ(launcher.defaultChoices[msaa], 3);
    EXPECT_EQ(launcher.defaultChoices[smaa], 1);
    EXPECT_EQ(launcher.defaultChoices[aspectRatio], 1);
    EXPECT_EQ(launcher.defaultChoices[hitVoices], 2);
    EXPECT_EQ(launcher.defaultChoices[checkAtStartup], 1);
    EXPECT_EQ(launcher.defaultChoices[keyboardPlayer], 0);
    initDefaultChoices(launcher, 720);
    EXPECT_EQ(launcher.defaultChoices[resolution], 1);
}

} // namespace
