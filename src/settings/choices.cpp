// Conversion between the stored settings and the one choice per row that
// the settings screen edits. Every stored value maps onto some choice, and
// every choice maps onto a table value, so neither direction can fail.
#include "settings/choices.h"

#include <string_view>

#include "core/launcher.h"
#include "settings/catalogue.h"

namespace {

constexpr int32_t kWideAspectChoice = 3; // "21:9"

// The choice of `row` for what `settings` store, by the row's stored form.
int32_t storedChoice(int32_t row, const LauncherSettings& settings)
{
    const RowStore& store = kSettingDefs[row].store;
    switch (store.as) {
    case StoredAs::number:
        return lastChoiceNotAbove(row, settings.*store.number);
    case StoredAs::exactNumber:
        // Only an exact number above the first counts; anything else is the
        // first choice.
        for (int32_t i = 1; i < choiceCount(row); ++i) {
            if (choiceValue(row, i) == settings.*store.number) {
                return i;
            }
        }
        return 0;
    case StoredAs::portBits:
        return settings.*store.number & 3;
    case StoredAs::word:
        // For the aspect ratio, a measured ratio such as 3440:1440 is how
        // "21:9" is stored, and is that row's fallback.
        return choiceWithKey(row, settings.*store.text, store.fallback);
    case StoredAs::flag:
        return settings.*store.flag ? 1 : 0;
    case StoredAs::flagCleared:
        return settings.*store.flag ? 0 : 1;
    case StoredAs::keptWord:
        return choiceWithKey(row, settings.*store.text, store.fallback);
    case StoredAs::voice:
        // An unknown volume word plays at the fallback volume.
        return settings.*store.flag ? choiceWithKey(row, settings.*store.text, store.fallback) : 0;
    case StoredAs::nothing:
        break;
    }
    return 0;
}

// Stores `choice` of `row` into `settings`, by the row's stored form.
void storeChoice(int32_t row, int32_t choice, LauncherSettings& settings)
{
    const RowStore& store = kSettingDefs[row].store;
    switch (store.as) {
    case StoredAs::number:
    case StoredAs::exactNumber:
        settings.*store.number = choiceValue(row, choice);
        break;
    case StoredAs::portBits:
        settings.*store.number = choiceValue(row, choice & 3);
        break;
    case StoredAs::word:
        settings.*store.text = choiceKey(row, choice);
        break;
    case StoredAs::keptWord:
        if (choiceWithKey(row, settings.*store.text, store.fallback) != choice) {
            settings.*store.text = choiceKey(row, choice);
        }
        break;
    case StoredAs::flag:
        settings.*store.flag = choice != 0;
        break;
    case StoredAs::flagCleared:
        settings.*store.flag = choice == 0;
        break;
    case StoredAs::voice:
        // Off keeps the volume word, so turning the voices on again finds it.
        settings.*store.flag = choice != 0;
        if (choice != 0) {
            settings.*store.text = choiceKey(row, choice);
        }
        break;
    case StoredAs::nothing:
        break;
    }
}

// The settings file's keys each row is stored in. A row claims all of them
// when it changes, so a setting whose stored form spans two keys is never
// saved half from one launcher and half from another.
struct RowKeys {
    int32_t row;
    std::array<const char*, 2> keys; // nullptr pads a row of one key
};
constexpr RowKeys kRowKeys[] = {
    {resolution, {"height"}},                     // the render height
    {displayMode, {"displayMode"}},               // windowed, borderless, fullscreen
    {msaa, {"msaa"}},                             // the sample count
    {smaa, {"smaa"}},                             // a flag
    {sharpening, {"sharpen"}},                    // a word
    {ambientOcclusion, {"ambientOcclusion"}},     // a flag
    {lighting, {"lighting"}},                     // per-pixel or original
    {aspectRatio, {"widescreen", "screen"}},      // the flag 4:3 clears, and the ratio
    {frameRate, {"fps"}},                         // frames per second
    {audioOutput, {"surround"}},                  // a flag
    {hitVoices, {"hitVoices", "hitVoiceVolume"}}, // on or off, and the volume word
    {introMovies, {"skipIntro"}},                 // a flag
    {unlocks, {"unlockAll"}},                     // a flag
    {cpuCostumes, {"randomCpuCostumes"}},         // a flag
    {freeCamera, {"freeCamera"}},                 // a flag
    {dedicationCard, {"dedicationCard"}},         // a flag
    {textureDump, {"textureDump"}},               // a word
    {keyboardPlayer, {"keyboardPort"}},           // the port number
    {checkAtStartup, {"checkUpdates"}},           // a flag
    {displayLanguage, {"language"}},              // auto or a language code
};

std::string primaryDisplayAspectText()
{
    const SDL_DisplayMode* mode = SDL_GetCurrentDisplayMode(SDL_GetPrimaryDisplay());
    return mode != nullptr ? wideAspectText(mode->w, mode->h) : wideAspectText(0, 0);
}

} // namespace

std::string wideAspectText(int32_t width, int32_t height)
{
    // Only a display between 16:9 and 3:1 says what "21:9" means here;
    // anything else stores the nominal ratio.
    const int64_t w = width;
    const int64_t h = height;
    if (9 * w > 16 * h && w < 3 * h) {
        return std::to_string(width) + ":" + std::to_string(height);
    }
    return "64:27";
}

std::array<int32_t, kSettingRowCount> choicesForSettings(const LauncherSettings& settings)
{
    std::array<int32_t, kSettingRowCount> choices{};
    for (int32_t row = 0; row < kSettingRowCount; ++row) {
        choices[row] = storedChoice(row, settings);
    }
    return choices;
}

void choicesFromSettings(Launcher& launcher, const LauncherSettings& settings)
{
    launcher.choices = choicesForSettings(settings);
}

void settingsFromChoices(const Launcher& launcher, LauncherSettings& settings,
                         const LauncherSettings& loadedSettings, int exitCode,
                         int32_t initialAspectChoice)
{
    const auto& c = launcher.choices;
    for (int32_t row = 0; row < kSettingRowCount; ++row) {
        storeChoice(row, c[row], settings);
    }
    // "21:9" stores the display's measured ratio.
    if (c[aspectRatio] == kWideAspectChoice) {
        settings.screen = primaryDisplayAspectText();
    }
    // Quitting without touching the aspect keeps the text it was stored
    // with; only a game start measures the display again.
    if (exitCode != kStartGame && c[aspectRatio] == initialAspectChoice) {
        settings.screen = loadedSettings.screen;
    }
    settings.gameSource = launcher.isoPath;
}

std::span<const char* const> rowSettingKeys(int32_t row)
{
    for (const RowKeys& entry : kRowKeys) {
        if (entry.row == row) {
            const size_t count = entry.keys[1] != nullptr ? 2 : 1;
            return {entry.keys.data(), count};
        }
    }
    return {};
}

std::vector<std::string>
changedSettingKeys(const Launcher& launcher,
                   const std::array<int32_t, kSettingRowCount>& initialChoices,
                   const LauncherSettings& loadedSettings)
{
    std::vector<std::string> keys;
    for (int32_t row = 0; row < kSettingRowCount; ++row) {
        if (launcher.choices[row] != initialChoices[row] || launcher.resetRows[row]) {
            for (const char* key : rowSettingKeys(row)) {
                keys.emplace_back(key);
            }
        }
    }
    if (launcher.isoPath != loadedSettings.gameSource) {
        keys.emplace_back("game_source");
    }
    return keys;
}

void initDefaultChoices(Launcher& launcher, int32_t displayHeight)
{
    // The defaults are the stored settings' own, as their rows show them.
    launcher.defaultChoices = choicesForSettings(LauncherSettings{});
    launcher.defaultChoices[resolution] = resolutionChoiceForHeight(displayHeight);
}
