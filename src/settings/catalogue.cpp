#include "settings/catalogue.h"

#include "core/launcher.h"
#include "core/util.h"

const std::array<SettingDef, kSettingRowCount> kSettingDefs = {{
    {"Resolution", 5, false, "Display", "Sets the render height; width follows the aspect ratio"},
    {"Display Mode", 3, false, nullptr, "Windowed, borderless fullscreen, or exclusive fullscreen"},
    {"MSAA", 4, false, "Image Quality", "Smooths polygon edges, up to SDL_GPU's 8x"},
    {"SMAA", 2, true, nullptr, "Applies SMAA Ultra post-process anti-aliasing after MSAA"},
    {"Sharpening", 4, false, nullptr, "Sharpens the picture with AMD FidelityFX CAS"},
    {"Ambient Occlusion", 2, true, nullptr,
     "Darkens creases and contact areas; Off leaves original look"},
    {"Lighting", 2, false, nullptr,
     "Per-pixel smooths fighter and stage lighting; Original is Xbox vertex lighting"},
    {"Aspect Ratio", 5, false, nullptr,
     "Widescreen widens the camera; 16:9 menus keep their shape"},
    {"Frame Rate", 4, false, nullptr,
     "120-240 fps interpolates smoothly; 60 keeps original pacing, netplay-safe"},
    {"Output", 2, false, "Sound", "5.1 plays the game's native surround mix"},
    {"Hit Voices", 4, false, "Krex Hit Voices",
     "Imported Krex hit grunts and KO voices in offline fights"},
    {"Intro Movies", 2, false, "Experience", "Skip jumps straight to the title screen at boot"},
    {"Unlocks", 2, false, nullptr, "Earn offers profile-earned items; Everything never saves"},
    {"CPU Costumes", 2, false, nullptr, "Random dresses CPU opponents in any unlocked costume"},
    {"Free Camera", 2, true, "Tools",
     "Press F1 or click the right stick to fly the camera and take screenshots"},
    {"Dedication Card", 2, false, nullptr, "Veltrano memorial card before the Story Mode credits"},
    {"Texture Dump", 3, false, nullptr, "Writes textures once to textures/dumps for editing"},
    {"Keyboard Player", 4, false, "Controls",
     "Which player port the keyboard controls when a controller is also plugged in"},
    {"Release Check", 1, false, "Release Updates",
     "Checks GitHub for a newer release and installs it"},
    {"Check at Startup", 2, true, nullptr, "Looks for a newer release when the launcher opens"},
    {"Disc 2 ISO", 1, false, nullptr, ""},
    {"Build Game", 1, false, nullptr, "Builds the game from your Disc 2 ISO (~10 minutes)"},
    {"Start Game", 1, false, nullptr, "Saves settings and launches the game (F5 or Start)"},
}};

namespace {
constexpr int32_t kGameRows[] = {startGame, discImage, buildGame};
constexpr int32_t kVideoRows[] = {resolution, displayMode, aspectRatio,      frameRate, msaa,
                                  smaa,       sharpening,  ambientOcclusion, lighting};
constexpr int32_t kAudioRows[] = {audioOutput, hitVoices};
constexpr int32_t kGameplayRows[] = {introMovies, unlocks,     cpuCostumes,   dedicationCard,
                                     freeCamera,  textureDump, keyboardPlayer};
constexpr int32_t kUpdatesRows[] = {releaseCheck, checkAtStartup};

// Default choice of every row except `resolution`, which follows the display.
constexpr std::array<int32_t, kSettingRowCount> kDefaultChoice = {
    0, 1, 3, 1, 0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
};

constexpr uint64_t kResetConfirmMs = 4000;
} // namespace

const std::array<TabDef, kTabCount> kTabDefs = {{
    {"Game", "Starts the game, or builds it from your own Disc 2 ISO", false, kGameRows},
    {"Video", "Display, frame rate, anti-aliasing, post-processing, and aspect ratio", true,
     kVideoRows},
    {"Audio", "Surround output and imported Krex hit voice volume", true, kAudioRows},
    {"Gameplay", "Boot behavior, unlocks, costumes, free camera, dumps, and keyboard", true,
     kGameplayRows},
    {"Updates", "Checks GitHub for a newer release and installs it", true, kUpdatesRows},
}};

const std::array<int32_t, 5> kResolutionHeights = {480, 720, 1080, 1440, 2160};
const std::array<int32_t, 4> kMsaaSamples = {1, 2, 4, 8};
const std::array<int32_t, 4> kFrameRates = {60, 120, 180, 240};
const std::array<const char*, 5> kAspectRatios = {"4:3", "16:9", "16:10", "21:9", "32:9"};

bool isActionRow(int32_t row)
{
    return row == releaseCheck || row == discImage || row == buildGame || row == startGame;
}

namespace {
// Picks entry `choice` of a short list of names, clamped into the list so
// that an out-of-range choice still reads as something.
template <size_t N> const char* pick(const char* const (&names)[N], int32_t choice)
{
    if (choice < 0) {
        return names[0];
    }
    return names[static_cast<size_t>(choice) < N ? choice : N - 1];
}

template <typename T, size_t N> T entryAt(const std::array<T, N>& table, int32_t choice)
{
    if (choice < 0) {
        return table[0];
    }
    return table[static_cast<size_t>(choice) < N ? choice : N - 1];
}

const char* offOn(int32_t choice, const char* off, const char* on)
{
    return choice == 0 ? off : on;
}
} // namespace

std::string settingValueText(int32_t row, int32_t choice)
{
    switch (row) {
    case resolution:
        return std::to_string(entryAt(kResolutionHeights, choice)) + "p";
    case displayMode:
        return pick({"Windowed", "Borderless", "Fullscreen"}, choice);
    case msaa: {
        const int32_t samples = entryAt(kMsaaSamples, choice);
        return samples == 1 ? std::string("Off") : std::to_string(samples) + "x";
    }
    case sharpening:
        return pick({"Off", "Low", "Medium", "High"}, choice);
    case lighting:
        return offOn(choice, "Original", "Per-pixel");
    case aspectRatio:
        return entryAt(kAspectRatios, choice);
    case frameRate:
        return std::to_string(entryAt(kFrameRates, choice)) + " fps";
    case audioOutput:
        return offOn(choice, "Stereo", "5.1");
    case introMovies:
        return offOn(choice, "Play", "Skip");
    case unlocks:
        return offOn(choice, "Everything", "Earn");
    case cpuCostumes:
        return offOn(choice, "Default", "Random");
    case dedicationCard:
        return offOn(choice, "Show", "Hide");
    case hitVoices:
        return pick({"Off", "Quiet", "Normal", "Loud"}, choice);
    case textureDump:
        return pick({"Off", "PNG", "DDS"}, choice);
    case keyboardPlayer:
        return pick({"P1", "P2", "P3", "P4"}, choice & 3);
    default:
        return offOn(choice, "Off", "On");
    }
}

void stepChoice(Launcher& launcher, int32_t row, int32_t step)
{
    if (row < 0 || row >= kSettingRowCount) {
        return;
    }
    const int32_t n = kSettingDefs[row].choiceCount;
    int32_t& choice = launcher.choices[row];
    if (n < 1) {
        choice = 0;
        return;
    }
    // C++ remainder truncates toward zero, so the outer "n +" and second
    // remainder bring a negative step back into range.
    choice = (n + (choice + step) % n) % n;
}

int32_t resolutionChoiceForHeight(int32_t height)
{
    return lastIndexNotAbove(kResolutionHeights, height);
}

void initDefaultChoices(Launcher& launcher, int32_t displayHeight)
{
    launcher.defaultChoices = kDefaultChoice;
    launcher.defaultChoices[resolution] = resolutionChoiceForHeight(displayHeight);
}

void pressResetDefaults(Launcher& launcher)
{
    const int32_t t = launcher.tab;
    if (t < 0 || t >= kTabCount || !kTabDefs[t].hasReset) {
        return;
    }
    const uint64_t now = ticksNow();
    const TabDef& def = kTabDefs[t];
    if (launcher.resetConfirmTab == t && launcher.resetConfirmUntil > now) {
        for (int32_t r : def.rows) {
            if (!isActionRow(r)) {
                launcher.choices[r] = launcher.defaultChoices[r];
            }
        }
        launcher.resetConfirmTab = -1;
        launcher.statusMessage = std::string("Defaults restored on ") + def.label;
        return;
    }
    launcher.resetConfirmTab = t;
    launcher.resetConfirmUntil = now + kResetConfirmMs;
    launcher.statusMessage =
        std::string("Click Confirm Reset? again to restore defaults on ") + def.label;
}

int32_t tabRowCount(int32_t tab)
{
    if (tab < 0 || tab >= kTabCount) {
        return 0;
    }
    return static_cast<int32_t>(kTabDefs[tab].rows.size());
}

int32_t tabRowAt(int32_t tab, int32_t pos)
{
    if (pos < 0 || pos >= tabRowCount(tab)) {
        return -1;
    }
    return kTabDefs[tab].rows[pos];
}
