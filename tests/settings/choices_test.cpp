// Conversion between stored settings and row choices, and round trips of
// every choice through the file.
#include <gtest/gtest.h>

#include <string>

#include "core/launcher.h"
#include "settings/catalogue.h"
#include "settings/choices.h"
#include "settings/settings_file.h"
#include "test_support.h"

namespace {

// Follows settings in both directions: choicesFromSettings turns stored values into row choices,
// and settingsFromChoices turns choices back into values worth storing. Values outside the tables
// fall back to a listed choice on the way in, so they come out normalised. The aspect ratio is the
// special case: its stored text also depends on the exit code, on whether the row was changed and
// on the display. The round trips at the end join both directions through a real file.
struct AspectCase {
    int32_t width, height;
    const char* expected;
    const char* why;
};

// A display's own ratio is used only strictly between 16:9 and 3:1; otherwise the text is 64:27.
// For 1921x1080, 1921 * 9 = 17289 exceeds 1080 * 16 = 17280, so it just qualifies. The numbers are
// not reduced: 3440:1440 stays as it is.
const AspectCase kAspectCases[] = {
    {3440, 1440, "3440:1440", "ultrawide"},
    {2560, 1080, "2560:1080", "ultrawide at 1080"},
    {1920, 1080, "64:27", "exactly 16:9 is not wider than 16:9"},
    {1921, 1080, "1921:1080", "just wider than 16:9"},
    {5120, 1440, "64:27", "32:9 is not narrower than 3:1"},
    {4320, 1440, "64:27", "exactly 3:1"},
    {4319, 1440, "4319:1440", "just narrower than 3:1"},
    {1920, 1200, "64:27", "16:10"},
    {0, 0, "64:27", "no display mode"},
    {2000000000, 1000000000, "2000000000:1000000000", "products beyond 32 bits"},
};

TEST(WideAspectText, TableOfDisplays)
{
    for (const AspectCase& c : kAspectCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(wideAspectText(c.width, c.height), c.expected);
    }
}

// Fills defaultChoices for a display of the given height; the 1080 used by most callers makes the
// default resolution choice 2.
Launcher launcherWithDefaults(int32_t displayHeight = 1080)
{
    Launcher launcher;
    initDefaultChoices(launcher, displayHeight);
    return launcher;
}

TEST(ChoicesFromSettings, DefaultsGiveDefaultChoices)
{
    // 800 and 1200 lie between listed heights, so the default and the stored height must round
    // down alike: 800 gives 720p on both sides.
    for (const int32_t displayHeight : {720, 800, 1200, 2160}) {
        SCOPED_TRACE(displayHeight);
        Launcher launcher = launcherWithDefaults(displayHeight);
        // Apart from the height, the settings keep their built-in values, so a default changed in
        // LauncherSettings must be changed in initDefaultChoices too.
        LauncherSettings settings;
        settings.height = displayHeight; // a height of 0 is replaced at start-up
        choicesFromSettings(launcher, settings);
        EXPECT_EQ(launcher.choices, launcher.defaultChoices);
    }
}

struct FromCase {
    const char* why;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*adjust)(LauncherSettings&);
    int32_t row;
    int32_t choice;
};

// Each setting has its own fallback: an unlisted frame rate shows 60 fps, an unlisted hit voice
// volume Normal, an unlisted display mode Borderless. Stored words are matched by exact case, so
// "Windowed" is not "windowed". Keyboard port 6 is binary 110, whose two low bits give 2, which is
// P3.
const FromCase kFromCases[] = {
    {"fps 144 is not in the table", [](LauncherSettings& s) { s.fps = 144; }, frameRate, 0},
    {"fps 180", [](LauncherSettings& s) { s.fps = 180; }, frameRate, 2},
    {"msaa 6 rounds down to 4x", [](LauncherSettings& s) { s.msaa = 6; }, msaa, 2},
    {"msaa 0 counts as 1", [](LauncherSettings& s) { s.msaa = 0; }, msaa, 0},
    {"msaa negative counts as 1", [](LauncherSettings& s) { s.msaa = -8; }, msaa, 0},
    {"msaa 64 is the largest", [](LauncherSettings& s) { s.msaa = 64; }, msaa, 3},
    {"height 900 shows 720p", [](LauncherSettings& s) { s.height = 900; }, resolution, 1},
    {"height 100 shows 480p", [](LauncherSettings& s) { s.height = 100; }, resolution, 0},
    {"windowed", [](LauncherSettings& s) { s.displayMode = "windowed"; }, displayMode, 0},
    {"fullscreen", [](LauncherSettings& s) { s.displayMode = "fullscreen"; }, displayMode, 2},
    {"other display mode is borderless", [](LauncherSettings& s) { s.displayMode = "Windowed"; },
     displayMode, 1},
    {"sharpen outside the table", [](LauncherSettings& s) { s.sharpen = "ultra"; }, sharpening, 0},
    {"sharpen medium", [](LauncherSettings& s) { s.sharpen = "medium"; }, sharpening, 2},
    {"texture dump in capitals", [](LauncherSettings& s) { s.textureDump = "PNG"; }, textureDump,
     0},
    {"texture dump dds", [](LauncherSettings& s) { s.textureDump = "dds"; }, textureDump, 2},
    {"hit voice volume outside the table", [](LauncherSettings& s) { s.hitVoiceVolume = "max"; },
     hitVoices, 2},
    {"hit voices quiet", [](LauncherSettings& s) { s.hitVoiceVolume = "quiet"; }, hitVoices, 1},
    {"hit voices loud", [](LauncherSettings& s) { s.hitVoiceVolume = "loud"; }, hitVoices, 3},
    {"hit voices off whatever the volume",
     [](LauncherSettings& s) {
         // The volume is set to a valid word on purpose: the switch has to win over it and show
         // Off.
         s.hitVoices = false;
         s.hitVoiceVolume = "loud";
     },
     hitVoices, 0},
    {"measured screen ratio shows 21:9", [](LauncherSettings& s) { s.screen = "3440:1440"; },
     aspectRatio, 3},
    {"unknown screen text shows 21:9", [](LauncherSettings& s) { s.screen = "wide"; }, aspectRatio,
     3},
    {"32:9", [](LauncherSettings& s) { s.screen = "32:9"; }, aspectRatio, 4},
    {"unlockAll false shows Earn", [](LauncherSettings& s) { s.unlockAll = false; }, unlocks, 1},
    {"dedicationCard false shows Hide", [](LauncherSettings& s) { s.dedicationCard = false; },
     dedicationCard, 1},
    {"keyboard port takes the two low bits", [](LauncherSettings& s) { s.keyboardPort = 6; },
     keyboardPlayer, 2},
    {"checkUpdates false", [](LauncherSettings& s) { s.checkUpdates = false; }, checkAtStartup, 0},
    {"per-pixel lighting", [](LauncherSettings& s) { s.lightingPerPixel = true; }, lighting, 1},
};

TEST(ChoicesFromSettings, TableOfStoredValues)
{
    for (const FromCase& c : kFromCases) {
        SCOPED_TRACE(c.why);
        Launcher launcher = launcherWithDefaults();
        LauncherSettings settings;
        // Set before adjust runs, so the cases about height can still replace it.
        settings.height = 1080;
        c.adjust(settings);
        choicesFromSettings(launcher, settings);
        EXPECT_EQ(launcher.choices[c.row], c.choice);
    }
}

TEST(ChoicesFromSettings, ActionRowsStayZero)
{
    Launcher launcher = launcherWithDefaults();
    // Starting from 1 shows that the call really resets the action rows, since a row left alone
    // would keep its 1.
    launcher.choices.fill(1);
    choicesFromSettings(launcher, LauncherSettings{});
    for (const int32_t row : {releaseCheck, discImage, buildGame, startGame}) {
        EXPECT_EQ(launcher.choices[row], 0) << kSettingDefs[row].label;
    }
}

// Saving writes the value of the choice shown, not the number that was read: 144 fps shows as
// choice 0 and is stored as 60, and MSAA 6 shows as 4x and is stored as 4.
TEST(SettingsFromChoices, NormalisesValuesOutsideTheTables)
{
    Launcher launcher = launcherWithDefaults();
    LauncherSettings settings;
    settings.fps = 144;
    settings.msaa = 6;
    settings.height = 900;
    settings.sharpen = "ultra";
    choicesFromSettings(launcher, settings);
    // A separate copy is needed because the next call overwrites settings while still comparing
    // against what was loaded.
    const LauncherSettings loaded = settings;
    settingsFromChoices(launcher, settings, loaded, kStartGame, launcher.choices[aspectRatio]);
    EXPECT_EQ(settings.fps, 60);
    EXPECT_EQ(settings.msaa, 4);
    EXPECT_EQ(settings.height, 720);
    EXPECT_EQ(settings.sharpen, "off");
}

// One row stands for two stored fields, the switch and the volume. Off writes only the switch, so
// the earlier volume survives in the settings.
TEST(SettingsFromChoices, HitVoicesOffKeepsTheVolumeAndStepsOnToQuiet)
{
    Launcher launcher = launcherWithDefaults();
    LauncherSettings settings;
    settings.hitVoices = false;
    settings.hitVoiceVolume = "loud";
    choicesFromSettings(launcher, settings);
    const LauncherSettings loaded = settings;
    settingsFromChoices(launcher, settings, loaded, kQuit, launcher.choices[aspectRatio]);
    EXPECT_FALSE(settings.hitVoices);
    EXPECT_EQ(settings.hitVoiceVolume, "loud");

    // Steps from Off, choice 0, to choice 1, which turns the voices on and replaces the kept
    // "loud" with "quiet".
    stepChoice(launcher, hitVoices, 1);
    settingsFromChoices(launcher, settings, loaded, kQuit, launcher.choices[aspectRatio]);
    EXPECT_TRUE(settings.hitVoices);
    EXPECT_EQ(settings.hitVoiceVolume, "quiet");
}

struct ScreenCase {
    const char* why;
    int exitCode;
    // The aspect choice before any change; equal to currentChoice, it means the row was not
    // touched.
    int32_t initialChoice;
    int32_t currentChoice;
    const char* loadedScreen;
    const char* expected; // without a display mode "21:9" is stored as 64:27
};

// The first two rows differ only in the exit code: quitting keeps the loaded text, while starting
// the game works out 21:9 anew.
const ScreenCase kScreenCases[] = {
    {"quit, aspect untouched: stored text kept", kQuit, 3, 3, "3440:1440", "3440:1440"},
    {"start, aspect untouched: measured again", kStartGame, 3, 3, "3440:1440", "64:27"},
    {"quit, aspect changed to 21:9", kQuit, 1, 3, "16:9", "64:27"},
    {"quit, aspect changed away from 21:9", kQuit, 3, 0, "3440:1440", "4:3"},
    {"quit, 16:10 untouched", kQuit, 2, 2, "16:10", "16:10"},
    {"start, 32:9", kStartGame, 1, 4, "16:9", "32:9"},
};

TEST(SettingsFromChoices, AspectTextByExitAndTouch)
{
    for (const ScreenCase& c : kScreenCases) {
        SCOPED_TRACE(c.why);
        Launcher launcher = launcherWithDefaults();
        launcher.choices[aspectRatio] = c.currentChoice;
        LauncherSettings loaded;
        loaded.screen = c.loadedScreen;
        LauncherSettings settings = loaded;
        settingsFromChoices(launcher, settings, loaded, c.exitCode, c.initialChoice);
        EXPECT_EQ(settings.screen, c.expected);
    }
}

TEST(SettingsFromChoices, MeasuresTheDisplayWhenTheGameStarts)
{
    // The offscreen driver's display is not wider than 16:9 unless it
    // says so; either way the stored text must be what its mode gives.
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    // SDL reads the driver hint while the video subsystem starts, so the hint has to be set before
    // this call.
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    const SDL_DisplayMode* mode = SDL_GetCurrentDisplayMode(SDL_GetPrimaryDisplay());
    ASSERT_NE(mode, nullptr);
    // Worked out while video is still running, because the mode belongs to SDL and must not be
    // read after the subsystem is shut down.
    const std::string measured = wideAspectText(mode->w, mode->h);

    Launcher launcher = launcherWithDefaults();
    launcher.choices[aspectRatio] = 3;
    LauncherSettings loaded;
    LauncherSettings settings;
    // Choice 3 is 21:9 and the exit is a start, the combination that makes the call look at the
    // display.
    settingsFromChoices(launcher, settings, loaded, kStartGame, 1);
    // Must come after settingsFromChoices, which needs the display, and must not be left out: the
    // later fallback case counts on there being no display mode.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    EXPECT_EQ(settings.screen, measured);
}

TEST(SettingsFromChoices, EveryFieldFromItsRow)
{
    Launcher launcher = launcherWithDefaults();
    launcher.choices[resolution] = 4;
    launcher.choices[displayMode] = 2;
    launcher.choices[msaa] = 1;
    launcher.choices[smaa] = 0;
    launcher.choices[sharpening] = 3;
    launcher.choices[ambientOcclusion] = 1;
    launcher.choices[lighting] = 1;
    launcher.choices[aspectRatio] = 2;
    launcher.choices[frameRate] = 3;
    launcher.choices[audioOutput] = 1;
    launcher.choices[hitVoices] = 3;
    launcher.choices[introMovies] = 1;
    launcher.choices[unlocks] = 1;
    launcher.choices[cpuCostumes] = 1;
    launcher.choices[freeCamera] = 1;
    launcher.choices[dedicationCard] = 1;
    launcher.choices[textureDump] = 1;
    launcher.choices[keyboardPlayer] = 3;
    launcher.choices[checkAtStartup] = 0;
    // The disc path belongs to no row choice; it is carried from the launcher into gameSource.
    launcher.isoPath = "/discs/two.iso";
    LauncherSettings settings;
    settingsFromChoices(launcher, settings, LauncherSettings{}, kStartGame, 1);

    LauncherSettings expected;
    expected.height = 2160;
    expected.displayMode = "fullscreen";
    expected.msaa = 2;
    expected.smaa = false;
    expected.sharpen = "high";
    expected.ambientOcclusion = true;
    expected.lightingPerPixel = true;
    expected.screen = "16:10";
    expected.fps = 240;
    expected.surround = true;
    expected.hitVoices = true;
    expected.hitVoiceVolume = "loud";
    expected.skipIntro = true;
    expected.checkUpdates = false;
    // Unlocks and Dedication Card are stored the other way round from most switches: choice 1,
    // Earn or Hide, gives false.
    expected.unlockAll = false;
    expected.randomCpuCostumes = true;
    expected.freeCamera = true;
    expected.dedicationCard = false;
    expected.keyboardPort = 3;
    expected.textureDump = "png";
    expected.gameSource = "/discs/two.iso";
    // Fields not set on expected keep their built-in values and so have to come through unchanged.
    EXPECT_EQ(settings, expected);
}

// choices -> settings -> file -> settings -> choices, for one row set to
// one choice on top of the defaults.
int32_t roundTrip(int32_t row, int32_t choice, int exitCode, const LauncherSettings& loaded,
                  int32_t initialAspectChoice)
{
    TempDir root;
    const std::string path = root.path + "/private/launcher.json";
    // Created before saving, so that the file has a directory to go into.
    makeDirs(root.path + "/private");
    Launcher launcher = launcherWithDefaults();
    launcher.choices = launcher.defaultChoices;
    launcher.choices[row] = choice;
    LauncherSettings settings = loaded;
    settingsFromChoices(launcher, settings, loaded, exitCode, initialAspectChoice);
    if (!saveSettings(path, settings).saved()) {
        // No row has a choice -1, so a failed save shows up as a mismatch in the caller.
        return -1;
    }
    // A new launcher is used so that the choice can only come back through the file.
    Launcher reloaded = launcherWithDefaults();
    choicesFromSettings(reloaded, loadSettings(path));
    return reloaded.choices[row];
}

TEST(RoundTrip, EveryChoiceOfEverySettingRow)
{
    for (int32_t row = 0; row < kSettingRowCount; ++row) {
        // Action rows have no stored value to bring back.
        if (isActionRow(row)) {
            continue;
        }
        for (int32_t choice = 0; choice < choiceCount(row); ++choice) {
            SCOPED_TRACE(std::string(kSettingDefs[row].label) + " = " +
                         settingValueText(row, choice));
            for (const int exitCode : {kStartGame, kQuit}) {
                // The initial aspect choice 1 is the default 16:9, so the other ratios count as
                // changed. 21:9 is then stored as 64:27, which is no listed ratio and therefore
                // reads back as choice 3.
                EXPECT_EQ(roundTrip(row, choice, exitCode, LauncherSettings{}, 1), choice);
            }
        }
    }
}

TEST(RoundTrip, WideAspectThroughMeasuredAndFallbackText)
{
    LauncherSettings measured;
    measured.screen = "3440:1440";
    // Quitting with the aspect untouched keeps the measured text.
    EXPECT_EQ(roundTrip(aspectRatio, 3, kQuit, measured, 3), 3);
    // Starting the game without a display mode stores the fallback.
    EXPECT_EQ(roundTrip(aspectRatio, 3, kStartGame, measured, 3), 3);
}

} // namespace
