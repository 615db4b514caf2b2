// The settings catalogue: value texts, stepping with wrap-around, the
// resolution for a display height and the default choices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/launcher.h"
#include "settings/catalogue.h"
#include "settings/choices.h"
#include "test_support.h"

namespace {

// Pins the settings catalogue to hand-written tables, so a changed text, order or default has to
// be changed here as well. The row constants index kSettingDefs, Launcher::choices and the
// counting arrays alike, while tabs list those same constants in their own order. The tests first
// check texts, then that each row sits in exactly one tab, then how choices step and how the
// defaults depend on the display height.
struct ValueTextCase {
    int32_t row;
    int32_t choice;
    const char* text;
};

// The choice is an index into the row's texts, not the stored value: msaa choice 3 reads 8x.
// Keyboard Player masks its index, so 5 (binary 101) becomes 1 and reads P2.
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

// Every row as the screen shows it: label, the text of each choice in
// choice order, switch or chips, the heading that starts at it and its help
// line. An action row has its one choice and no text of its own.
struct RowTexts {
    int32_t row;
    const char* label;
    // Left empty for an action row; the test then expects isActionRow and a single choice instead
    // of comparing texts.
    std::vector<std::string> choices;
    bool isSwitch;
    const char* group;
    const char* description;
};

// clang-format off
const RowTexts kRowTexts[] = {
    {resolution, "Resolution", {"480p", "720p", "1080p", "1440p", "2160p"}, false, "Display",
     "Sets the render height; width follows the aspect ratio"},
    {displayMode, "Display Mode", {"Windowed", "Borderless", "Fullscreen"}, false, "",
     "Windowed, borderless fullscreen, or exclusive fullscreen"},
    {msaa, "MSAA", {"Off", "2x", "4x", "8x"}, false, "Image Quality",
     "Smooths polygon edges, up to SDL_GPU's 8x"},
    {smaa, "SMAA", {"Off", "On"}, true, "",
     "Applies SMAA Ultra post-process anti-aliasing after MSAA"},
    {sharpening, "Sharpening", {"Off", "Low", "Medium", "High"}, false, "",
     "Sharpens the picture with AMD FidelityFX CAS"},
    {ambientOcclusion, "Ambient Occlusion", {"Off", "On"}, true, "",
     "Darkens creases and contact areas; Off leaves original look"},
    {lighting, "Lighting", {"Original", "Per-pixel"}, false, "",
     "Per-pixel smooths fighter and stage light; Original is Xbox vertex lighting"},
    {aspectRatio, "Aspect Ratio", {"4:3", "16:9", "16:10", "21:9", "32:9"}, false, "",
     "Widescreen widens the camera; 16:9 menus keep their shape"},
    {frameRate, "Frame Rate", {"60 fps", "120 fps", "180 fps", "240 fps"}, false, "",
     "120-240 fps interpolates smoothly; 60 keeps original pacing, netplay-safe"},
    {audioOutput, "Output", {"Stereo", "5.1"}, false, "Sound",
     "5.1 plays the game's native surround mix"},
    {hitVoices, "Hit Voices", {"Off", "Quiet", "Normal", "Loud"}, false, "Krex Hit Voices",
     "Imported Krex hit grunts and KO voices in offline fights"},
    {introMovies, "Intro Movies", {"Play", "Skip"}, false, "Experience",
     "Skip jumps straight to the title screen at boot"},
    {unlocks, "Unlocks", {"Everything", "Earn"}, false, "",
     "Earn offers profile-earned items; Everything never saves"},
    {cpuCostumes, "CPU Costumes", {"Default", "Random"}, false, "",
     "Random dresses CPU opponents in any unlocked costume"},
    {freeCamera, "Free Camera", {"Off", "On"}, true, "Tools",
     "Press F1 or click the right stick to fly the camera and take screenshots"},
    {dedicationCard, "Dedication Card", {"Show", "Hide"}, false, "",
     "Veltrano memorial card before the Story Mode credits"},
    {textureDump, "Texture Dump", {"Off", "PNG", "DDS"}, false, "",
     "Writes textures once to textures/dumps for editing"},
    {keyboardPlayer, "Keyboard Player", {"P1", "P2", "P3", "P4"}, false, "Controls",
     "Which player the keyboard controls when a controller is also plugged in"},
    {releaseCheck, "Release Check", {}, false, "Release Updates",
     "Checks GitHub for a newer release and installs it"},
    {checkAtStartup, "Check at Startup", {"Off", "On"}, true, "",
     "Looks for a newer release when the launcher opens"},
    {discImage, "Disc 2 ISO", {}, false, "", ""},
    {buildGame, "Build Game", {}, false, "",
     "Builds the game from your Disc 2 ISO (~10 minutes)"},
    {startGame, "Start Game", {}, false, "",
     "Saves settings and launches the game (F5 or Start)"},
    {displayLanguage, "Language",
     {"Auto ({language})", "English", "Deutsch", "Français", "Español", "Italiano",
      "Português (Brasil)"},
     false, "", "The launcher's language; Auto follows your system"},
};
// clang-format on

TEST(Catalogue, EveryChoiceOfEveryRowHasText)
{
    // Counts the entries of kRowTexts per row, so the loop at the end can tell whether the table
    // covers the catalogue.
    std::array<int, kSettingRowCount> listed{};
    for (const RowTexts& c : kRowTexts) {
        SCOPED_TRACE(c.label);
        ++listed[c.row];
        const SettingDef& def = kSettingDefs[c.row];
        EXPECT_STREQ(def.label, c.label);
        EXPECT_EQ(def.isSwitch, c.isSwitch);
        // EXPECT_STREQ treats a null pointer and an empty string as different, so a row that
        // starts no heading has its null group turned into an empty string first.
        EXPECT_STREQ(def.group != nullptr ? def.group : "", c.group);
        EXPECT_STREQ(def.description, c.description);
        if (c.choices.empty()) {
            EXPECT_TRUE(isActionRow(c.row));
            EXPECT_EQ(choiceCount(c.row), 1);
            continue;
        }
        EXPECT_FALSE(isActionRow(c.row));
        // Collecting the texts and comparing the lists in one go checks the number and the order
        // of the choices as well as their wording.
        std::vector<std::string> texts;
        for (int32_t choice = 0; choice < choiceCount(c.row); ++choice) {
            texts.push_back(settingValueText(c.row, choice));
        }
        EXPECT_EQ(texts, c.choices);
    }
    // A row added to the catalogue but not to kRowTexts stays at 0, and a row listed twice reaches
    // 2; both fail here under the row's label.
    for (int32_t r = 0; r < kSettingRowCount; ++r) {
        EXPECT_EQ(listed[r], 1) << kSettingDefs[r].label;
    }
}

// The tabs in order: title, the line under it, the reset button and the
// rows top to bottom.
struct TabTexts {
    const char* label;
    const char* description;
    bool hasReset;
    // Row constants in the order they are shown, which need not be the order of the catalogue.
    std::vector<int32_t> rows;
};

const TabTexts kTabTexts[] = {
    {"Game",
     "Starts the game, or builds it from your own Disc 2 ISO",
     false,
     {startGame, discImage, buildGame, displayLanguage}},
    {"Video",
     "Display, frame rate, anti-aliasing, post-processing, and aspect ratio",
     true,
     {resolution, displayMode, aspectRatio, frameRate, msaa, smaa, sharpening, ambientOcclusion,
      lighting}},
    {"Audio", "Surround output and imported Krex hit voice volume", true, {audioOutput, hitVoices}},
    {"Gameplay",
     "Boot behavior, unlocks, costumes, free camera, dumps, and keyboard",
     true,
     {introMovies, unlocks, cpuCostumes, dedicationCard, freeCamera, textureDump, keyboardPlayer}},
    {"Updates",
     "Checks GitHub for a newer release and installs it",
     true,
     {releaseCheck, checkAtStartup}},
};

TEST(Catalogue, TabTexts)
{
    // This has to be an ASSERT: the loop below runs to the size of kTabDefs and indexes kTabTexts
    // with the same number, so with an extra tab it would read past the end of the table.
    ASSERT_EQ(std::size(kTabTexts), kTabDefs.size());
    for (size_t t = 0; t < kTabDefs.size(); ++t) {
        SCOPED_TRACE(kTabTexts[t].label);
        EXPECT_STREQ(kTabDefs[t].label, kTabTexts[t].label);
        EXPECT_STREQ(kTabDefs[t].description, kTabTexts[t].description);
        EXPECT_EQ(kTabDefs[t].hasReset, kTabTexts[t].hasReset);
        // The tab's rows are copied into a vector so that they compare directly with the expected
        // list, length and order included.
        EXPECT_EQ(std::vector<int32_t>(kTabDefs[t].rows.begin(), kTabDefs[t].rows.end()),
                  kTabTexts[t].rows);
    }
}

// A new row must be put in a tab, and in one only. The position constants of the Game tab are
// checked here too, because moving a row within that tab means changing its constant.
TEST(Catalogue, TabsListEveryRowOnce)
{
    std::array<int, kSettingRowCount> seen{};
    for (const TabDef& tab : kTabDefs) {
        for (int32_t r : tab.rows) {
            ++seen[r];
        }
    }
    // 0 means that no tab lists the row, 2 that it is listed twice.
    for (int32_t r = 0; r < kSettingRowCount; ++r) {
        EXPECT_EQ(seen[r], 1) << kSettingDefs[r].label;
    }
    EXPECT_EQ(tabRowAt(kGameTab, kStartGamePos), startGame);
    EXPECT_EQ(tabRowAt(kGameTab, kDiscImagePos), discImage);
    EXPECT_EQ(tabRowAt(kGameTab, kBuildGamePos), buildGame);
    EXPECT_EQ(tabRowAt(1, 2), aspectRatio); // tab order differs from catalogue order
    // Tab 1 is Video, whose nine rows take positions 0 to 8, so 9 is the first position past the
    // end and gives -1 instead of a row.
    EXPECT_EQ(tabRowAt(1, 9), -1);
}

struct StepCase {
    int32_t row;
    int32_t from;
    // Signed: 1 goes forward and -1 goes back.
    int32_t step;
    int32_t to;
};

// Both ends are covered because they wrap differently. Resolution has five choices, so 4 + 1 = 5
// returns to 0, while 0 - 1 must become 4; a plain C++ remainder would leave that at -1.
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
        // One launcher serves all the steps, so the starting choice is written each time and no
        // case depends on the one before.
        launcher.choices[c.row] = c.from;
        stepChoice(launcher, c.row, c.step);
        EXPECT_EQ(launcher.choices[c.row], c.to)
            << kSettingDefs[c.row].label << " from " << c.from << " by " << c.step;
    }
}

// Steps 0 to 1 and back to 0, with the second call starting from what the first one stored in the
// launcher.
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
    // The result is the largest listed height that does not exceed the display: 719 still gives 0
    // (480p), 720 gives 1, and 1200 gives 2 (1080p). Heights under 480, zero and negative ones
    // included, give 0, and anything above 2160 stays at 4.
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
    // 1200 is not a listed height, so the default has to round down to 1080p, choice 2.
    initDefaultChoices(launcher, 1200);
    EXPECT_EQ(launcher.defaultChoices[resolution], 2);
    // In words, the defaults from here on are Borderless, 8x MSAA, SMAA on, 16:9, Normal hit
    // voices, the startup check on and the keyboard as P1.
    EXPECT_EQ(launcher.defaultChoices[displayMode], 1);
    EXPECT_EQ(launcher.defaultChoices[msaa], 3);
    EXPECT_EQ(launcher.defaultChoices[smaa], 1);
    EXPECT_EQ(launcher.defaultChoices[aspectRatio], 1);
    EXPECT_EQ(launcher.defaultChoices[hitVoices], 2);
    EXPECT_EQ(launcher.defaultChoices[checkAtStartup], 1);
    EXPECT_EQ(launcher.defaultChoices[keyboardPlayer], 0);
    // A second call on the same launcher must replace the earlier default: the resolution goes
    // from choice 2 to choice 1 (720p).
    initDefaultChoices(launcher, 720);
    EXPECT_EQ(launcher.defaultChoices[resolution], 1);
}

} // namespace
