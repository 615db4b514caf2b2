/*
 * Defines the constant tables behind the settings screen and the bounds-checked lookups into them.
 * A row's number indexes its definition here and the launcher's current choice alike, while a tab
 * holds only a list of row numbers, so display order is free of table order. Each definition pairs
 * its choices with a store descriptor, which choices.cpp follows in both directions between a
 * choice's index and the settings file's form. The only state changed here is the launcher's
 * choice for a row, when it is stepped.
 */
#include "settings/catalogue.h"

#include <algorithm>

#include "core/launcher.h"
#include "core/list_view.h"
#include "core/navigation.h"
#include "core/util.h"

namespace {

// Joined at compile time into static storage, because the Start Game row keeps only a bare pointer
// to these characters.
constexpr auto kStartGameDescription =
    joinText("Saves settings and launches the game (", kPlayKeyName, " or ", kPlayButtonName, ")");

// The choices of every row, in the order the chips show them.
constexpr Choice kResolutionChoices[] = {
    {"480p", nullptr, 480},   {"720p", nullptr, 720},   {"1080p", nullptr, 1080},
    {"1440p", nullptr, 1440}, {"2160p", nullptr, 2160},
};
// The row's fallback is index 1, so an unknown stored word shows as Borderless; moving the entries
// means changing that number too.
constexpr Choice kDisplayModeChoices[] = {
    {"Windowed", "windowed", 0},
    {"Borderless", "borderless", 0},
    {"Fullscreen", "fullscreen", 0},
};
// Stored as the sample count; one sample is no multisampling.
constexpr Choice kMsaaChoices[] = {
    {"Off", nullptr, 1}, {"2x", nullptr, 2}, {"4x", nullptr, 4}, {"8x", nullptr, 8}};
constexpr Choice kSharpeningChoices[] = {
    {"Off", "off", 0}, {"Low", "low", 0}, {"Medium", "medium", 0}, {"High", "high", 0}};
// Neither a key nor a number is stored for these two: the row keeps a flag, and the choice's index
// is the flag's value. Per-pixel must stay second, since index 1 sets lightingPerPixel.
constexpr Choice kLightingChoices[] = {{"Original", nullptr, 0}, {"Per-pixel", nullptr, 0}};
// The stored word is the ratio itself, except that "21:9" stores the
// display's measured ratio (see choices.cpp).
constexpr Choice kAspectRatioChoices[] = {
    {"4:3", "4:3", 0},   {"16:9", "16:9", 0}, {"16:10", "16:10", 0},
    {"21:9", "21:9", 0}, {"32:9", "32:9", 0},
};
// Matched exactly, unlike the heights: a stored 144 reads as 60 fps, not as 120 fps.
constexpr Choice kFrameRateChoices[] = {
    {"60 fps", nullptr, 60},
    {"120 fps", nullptr, 120},
    {"180 fps", nullptr, 180},
    {"240 fps", nullptr, 240},
};
constexpr Choice kAudioOutputChoices[] = {{"Stereo", nullptr, 0}, {"5.1", nullptr, 0}};
// Off is the hit-voices flag cleared; the others store the volume word.
constexpr Choice kHitVoicesChoices[] = {
    {"Off", nullptr, 0}, {"Quiet", "quiet", 0}, {"Normal", "normal", 0}, {"Loud", "loud", 0}};
constexpr Choice kIntroMoviesChoices[] = {{"Play", nullptr, 0}, {"Skip", nullptr, 0}};
// Stored the other way round from the plain flags: the first choice, Everything, is unlockAll set,
// and Earn clears it. The dedication card's Show and Hide work the same way.
constexpr Choice kUnlocksChoices[] = {{"Everything", nullptr, 0}, {"Earn", nullptr, 0}};
constexpr Choice kCpuCostumesChoices[] = {{"Default", nullptr, 0}, {"Random", nullptr, 0}};
constexpr Choice kDedicationCardChoices[] = {{"Show", nullptr, 0}, {"Hide", nullptr, 0}};
constexpr Choice kTextureDumpChoices[] = {{"Off", "off", 0}, {"PNG", "png", 0}, {"DDS", "dds", 0}};
// Stored as the port number 0 to 3.
constexpr Choice kKeyboardPlayerChoices[] = {
    {"P1", nullptr, 0}, {"P2", nullptr, 1}, {"P3", nullptr, 2}, {"P4", nullptr, 3}};
// Shared by the rows marked as switches; On is second because index 1 sets the flag.
constexpr Choice kSwitchChoices[] = {{"Off", nullptr, 0}, {"On", nullptr, 0}};
// Auto, then every language in its own words, stored by its code.
constexpr auto kLanguageChoices = [] {
    std::array<Choice, kLanguageCount + 1> choices{};
    choices[0] = {"Auto ({language})", "auto", 0};
    // Language i sits at choice i + 1 because Auto takes index 0. shownChoiceText relies on this
    // when it treats a choice above 0 as a language's own name.
    for (int32_t i = 0; i < kLanguageCount; ++i) {
        choices[i + 1] = {kLanguages[i].ownName, kLanguages[i].code, 0};
    }
    return choices;
}();
// Action rows have no choice to make; their one entry keeps every row's
// choice in range.
constexpr Choice kActionChoices[] = {{"Off", nullptr, 0}};

// Entries must stand in the order of the row numbers, since lookups index this table by row. A new
// stored row also needs its keys in kRowKeys in choices.cpp, or changing it would claim no key at
// save, and a place in one of the tab lists below. The number given to storedWord, storedKeptWord
// and storedVoice is a choice index, so it must follow when choices are reordered: 2 for Hit
// Voices is Normal.
constexpr auto kSettingRows = std::to_array<SettingDef>({
    {"Resolution", kResolutionChoices, false, "Display",
     "Sets the render height; width follows the aspect ratio",
     storedNumber(&LauncherSettings::height)},
    {"Display Mode", kDisplayModeChoices, false, nullptr,
     "Windowed, borderless fullscreen, or exclusive fullscreen",
     storedWord(&LauncherSettings::displayMode, 1)},
    {"MSAA", kMsaaChoices, false, "Image Quality", "Smooths polygon edges, up to SDL_GPU's 8x",
     storedNumber(&LauncherSettings::msaa)},
    {"SMAA", kSwitchChoices, true, nullptr,
     "Applies SMAA Ultra post-process anti-aliasing after MSAA",
     storedFlag(&LauncherSettings::smaa)},
    {"Sharpening", kSharpeningChoices, false, nullptr,
     "Sharpens the picture with AMD FidelityFX CAS", storedWord(&LauncherSettings::sharpen, 0)},
    {"Ambient Occlusion", kSwitchChoices, true, nullptr,
     "Darkens creases and contact areas; Off leaves original look",
     storedFlag(&LauncherSettings::ambientOcclusion)},
    {"Lighting", kLightingChoices, false, nullptr,
     "Per-pixel smooths fighter and stage light; Original is Xbox vertex lighting",
     storedFlag(&LauncherSettings::lightingPerPixel)},
    {"Aspect Ratio", kAspectRatioChoices, false, nullptr,
     "Widescreen widens the camera; 16:9 menus keep their shape",
     storedWord(&LauncherSettings::screen, 3)},
    {"Frame Rate", kFrameRateChoices, false, nullptr,
     "120-240 fps interpolates smoothly; 60 keeps original pacing, netplay-safe",
     storedExactNumber(&LauncherSettings::fps)},
    {"Output", kAudioOutputChoices, false, "Sound", "5.1 plays the game's native surround mix",
     storedFlag(&LauncherSettings::surround)},
    {"Hit Voices", kHitVoicesChoices, false, "Krex Hit Voices",
     "Imported Krex hit grunts and KO voices in offline fights",
     storedVoice(&LauncherSettings::hitVoices, &LauncherSettings::hitVoiceVolume, 2)},
    {"Intro Movies", kIntroMoviesChoices, false, "Experience",
     "Skip jumps straight to the title screen at boot", storedFlag(&LauncherSettings::skipIntro)},
    {"Unlocks", kUnlocksChoices, false, nullptr,
     "Earn offers profile-earned items; Everything never saves",
     storedFlagCleared(&LauncherSettings::unlockAll)},
    {"CPU Costumes", kCpuCostumesChoices, false, nullptr,
     "Random dresses CPU opponents in any unlocked costume",
     storedFlag(&LauncherSettings::randomCpuCostumes)},
    {"Free Camera", kSwitchChoices, true, "Tools",
     "Press F1 or click the right stick to fly the camera and take screenshots",
     storedFlag(&LauncherSettings::freeCamera)},
    {"Dedication Card", kDedicationCardChoices, false, nullptr,
     "Veltrano memorial card before the Story Mode credits",
     storedFlagCleared(&LauncherSettings::dedicationCard)},
    {"Texture Dump", kTextureDumpChoices, false, nullptr,
     "Writes textures once to textures/dumps for editing",
     storedWord(&LauncherSettings::textureDump, 0)},
    {"Keyboard Player", kKeyboardPlayerChoices, false, "Controls",
     "Which player the keyboard controls when a controller is also plugged in",
     storedPortBits(&LauncherSettings::keyboardPort)},
    {"Release Check", kActionChoices, false, "Release Updates",
     "Checks GitHub for a newer release and installs it", RowStore{}},
    {"Check at Startup", kSwitchChoices, true, nullptr,
     "Looks for a newer release when the launcher opens",
     storedFlag(&LauncherSettings::checkUpdates)},
    {"Language", kLanguageChoices, false, nullptr,
     "The launcher's language; Auto follows your system",
     storedKeptWord(&LauncherSettings::language, 0)},
    {"Disc 2 ISO", kActionChoices, false, nullptr, "", RowStore{}},
    {"Build Game", kActionChoices, false, nullptr,
     "Builds the game from your Disc 2 ISO (~10 minutes)", RowStore{}},
    {"Start Game", kActionChoices, false, nullptr, kStartGameDescription.data(), RowStore{}},
});
// Checks the count only; two swapped entries would still compile and give each row the other's
// choices and storage.
static_assert(kSettingRows.size() == kSettingRowCount, "one entry per SettingRow");

} // namespace

const std::array<SettingDef, kSettingRowCount> kSettingDefs = kSettingRows;

namespace {
constexpr int32_t kGameRows[] = {startGame, discImage, buildGame, displayLanguage};
// Aspect Ratio and Frame Rate come before MSAA, although the catalogue has them later, because the
// Image Quality heading starts at MSAA and they belong under Display.
constexpr int32_t kVideoRows[] = {resolution, displayMode, aspectRatio,      frameRate, msaa,
                                  smaa,       sharpening,  ambientOcclusion, lighting};
constexpr int32_t kAudioRows[] = {audioOutput, hitVoices};
// Dedication Card precedes Free Camera so that it stays above the Tools heading, which Free Camera
// carries.
constexpr int32_t kGameplayRows[] = {introMovies, unlocks,     cpuCostumes,   dedicationCard,
                                     freeCamera,  textureDump, keyboardPlayer};
constexpr int32_t kUpdatesRows[] = {releaseCheck, checkAtStartup};

} // namespace

// A tab's number is its position here. The Game tab alone has no Reset Defaults.
const std::array<TabDef, kTabCount> kTabDefs = {{
    {"Game", "Starts the game, or builds it from your own Disc 2 ISO", false, kGameRows},
    {"Video", "Display, frame rate, anti-aliasing, post-processing, and aspect ratio", true,
     kVideoRows},
    {"Audio", "Surround output and imported Krex hit voice volume", true, kAudioRows},
    {"Gameplay", "Boot behavior, unlocks, costumes, free camera, dumps, and keyboard", true,
     kGameplayRows},
    {"Updates", "Checks GitHub for a newer release and installs it", true, kUpdatesRows},
}};

bool isActionRow(int32_t row)
{
    // An action row is the one kind of row that keeps nothing in the file.
    return row >= 0 && row < kSettingRowCount && kSettingDefs[row].store.as == StoredAs::nothing;
}

// A row outside the table has 0 choices, which settingValueText and stepChoice use as their sign
// of a bad row.
int32_t choiceCount(int32_t row)
{
    if (row < 0 || row >= kSettingRowCount) {
        return 0;
    }
    return static_cast<int32_t>(kSettingDefs[row].choices.size());
}

std::string settingValueText(int32_t row, int32_t choice)
{
    const int32_t n = choiceCount(row);
    // Only a row outside the table gets here, and it reads as a plain switch.
    if (n == 0) {
        return choice == 0 ? "Off" : "On";
    }
    // Must come before the clamp, to agree with how the port is stored: 5 becomes 1 and reads P2,
    // where clamping would give P4. Likewise -1 in a two-choice row reads as the second choice,
    // not the first. Elsewhere the clamp decides, so 7 on Resolution reads 2160p.
    if (row == keyboardPlayer) {
        choice &= 3;
    } else if (n == 2) {
        choice = choice != 0 ? 1 : 0;
    }
    return kSettingDefs[row].choices[std::clamp(choice, 0, n - 1)].text;
}

std::string shownChoiceText(const Launcher& launcher, int32_t row, int32_t choice)
{
    if (row == displayLanguage && choice > 0) {
        return settingValueText(row, choice); // a language's own name
    }
    // Held in a local because the view below may point into it; the text is copied before
    // returning.
    const std::string english = settingValueText(row, choice);
    const std::string_view text = shownText(launcher, english);
    // Only Auto is left here for this row. Its placeholder is filled after the lookup, so the
    // sentence is looked up with {language} still in it.
    if (row == displayLanguage) {
        return fillPlaceholders(
            text, {{"language", kLanguages[knownLanguage(launcher.autoLanguage)].ownName}});
    }
    return std::string(text);
}

// Neither index is checked. The result is nullptr for rows stored as a number or flag, so
// storeChoice asks for it only where a word is stored; assigning nullptr to a std::string is
// undefined.
const char* choiceKey(int32_t row, int32_t choice)
{
    return kSettingDefs[row].choices[choice].key;
}

int32_t choiceValue(int32_t row, int32_t choice)
{
    return kSettingDefs[row].choices[choice].value;
}

int32_t choiceWithKey(int32_t row, std::string_view key, int32_t fallback)
{
    const std::span<const Choice> choices = kSettingDefs[row].choices;
    for (size_t i = 0; i < choices.size(); ++i) {
        // The nullptr test comes first because a string_view cannot be compared with a null
        // pointer. Hit Voices' Off has no key, so a stored volume word can never select it.
        if (choices[i].key != nullptr && key == choices[i].key) {
            return static_cast<int32_t>(i);
        }
    }
    return fallback;
}

// Runs through the whole row and keeps the latest match, which is the largest only while the
// values ascend. A height of 1200 passes 480, 720 and 1080 and gives index 2; 400 passes none and
// gives 0, the 480p choice.
int32_t lastChoiceNotAbove(int32_t row, int32_t value)
{
    int32_t index = 0;
    const std::span<const Choice> choices = kSettingDefs[row].choices;
    for (size_t i = 0; i < choices.size(); ++i) {
        if (choices[i].value <= value) {
            index = static_cast<int32_t>(i);
        }
    }
    return index;
}

void stepChoice(Launcher& launcher, int32_t row, int32_t step)
{
    if (row < 0 || row >= kSettingRowCount) {
        return;
    }
    const int32_t n = choiceCount(row);
    int32_t& choice = launcher.choices[row];
    if (n < 1) {
        choice = 0;
        return;
    }
    // The sum may fall just outside the row: one step right from 8x MSAA passes index 4 of 4, one
    // step left from Off passes -1.
    choice = wrapIndex(choice + step, n);
}

// Picks the default resolution for a display: 768 gives 720p, and 4320 gives 2160p, the highest
// choice.
int32_t resolutionChoiceForHeight(int32_t height)
{
    return lastChoiceNotAbove(resolution, height);
}

int32_t tabRowCount(int32_t tab)
{
    if (tab < 0 || tab >= kTabCount) {
        return 0;
    }
    return static_cast<int32_t>(kTabDefs[tab].rows.size());
}

// A bad tab has 0 rows, so the one test on the position covers both arguments. Callers must check
// for -1 before indexing with it; isActionRow, choiceCount and stepChoice accept it, but choiceKey
// and choiceValue do not.
int32_t tabRowAt(int32_t tab, int32_t pos)
{
    if (pos < 0 || pos >= tabRowCount(tab)) {
        return -1;
    }
    return kTabDefs[tab].rows[pos];
}
