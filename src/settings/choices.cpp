// Conversion between the stored settings and the one choice per row that
// the settings screen edits. Every stored value maps onto some choice, and
// every choice maps onto a table value, so neither direction can fail.
#include "settings/choices.h"

#include <string_view>

#include "core/launcher.h"
#include "settings/catalogue.h"

namespace {

constexpr int32_t kWideAspectChoice = 3; // "21:9"

int32_t frameRateChoice(int32_t fps)
{
    // Only an exact rate above the first counts; anything else is 60.
    for (int32_t i = 1; i < choiceCount(frameRate); ++i) {
        if (choiceValue(frameRate, i) == fps) {
            return i;
        }
    }
    return 0;
}

int32_t hitVoicesChoice(const LauncherSettings& settings)
{
    if (!settings.hitVoices) {
        return 0;
    }
    // An unknown volume word plays at the normal volume.
    return choiceWithKey(hitVoices, settings.hitVoiceVolume, 2);
}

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

void choicesFromSettings(Launcher& launcher, const LauncherSettings& settings)
{
    auto& c = launcher.choices;
    c.fill(0);
    c[resolution] = resolutionChoiceForHeight(settings.height);
    c[displayMode] = choiceWithKey(displayMode, settings.displayMode, 1);
    c[msaa] = lastChoiceNotAbove(msaa, settings.msaa);
    c[smaa] = settings.smaa ? 1 : 0;
    c[sharpening] = choiceWithKey(sharpening, settings.sharpen, 0);
    c[ambientOcclusion] = settings.ambientOcclusion ? 1 : 0;
    c[lighting] = settings.lightingPerPixel ? 1 : 0;
    // A measured ratio such as 3440:1440 is how "21:9" is stored.
    c[aspectRatio] = choiceWithKey(aspectRatio, settings.screen, kWideAspectChoice);
    c[frameRate] = frameRateChoice(settings.fps);
    c[audioOutput] = settings.surround ? 1 : 0;
    c[hitVoices] = hitVoicesChoice(settings);
    c[introMovies] = settings.skipIntro ? 1 : 0;
    c[unlocks] = settings.unlockAll ? 0 : 1;
    c[cpuCostumes] = settings.randomCpuCostumes ? 1 : 0;
    c[freeCamera] = settings.freeCamera ? 1 : 0;
    c[dedicationCard] = settings.dedicationCard ? 0 : 1;
    c[textureDump] = choiceWithKey(textureDump, settings.textureDump, 0);
    c[keyboardPlayer] = settings.keyboardPort & 3;
    c[checkAtStartup] = settings.checkUpdates ? 1 : 0;
}

void settingsFromChoices(const Launcher& launcher, LauncherSettings& settings,
                         const LauncherSettings& loadedSettings, int exitCode,
                         int32_t initialAspectChoice)
{
    const auto& c = launcher.choices;
    settings.height = choiceValue(resolution, c[resolution]);
    settings.displayMode = choiceKey(displayMode, c[displayMode]);
    settings.msaa = choiceValue(msaa, c[msaa]);
    settings.sharpen = choiceKey(sharpening, c[sharpening]);
    settings.fps = choiceValue(frameRate, c[frameRate]);
    settings.textureDump = choiceKey(textureDump, c[textureDump]);
    settings.keyboardPort = choiceValue(keyboardPlayer, c[keyboardPlayer] & 3);

    settings.smaa = c[smaa] != 0;
    settings.ambientOcclusion = c[ambientOcclusion] != 0;
    settings.lightingPerPixel = c[lighting] != 0;
    settings.surround = c[audioOutput] != 0;
    settings.skipIntro = c[introMovies] != 0;
    settings.randomCpuCostumes = c[cpuCostumes] != 0;
    settings.freeCamera = c[freeCamera] != 0;
    settings.checkUpdates = c[checkAtStartup] != 0;
    settings.unlockAll = c[unlocks] == 0;
    settings.dedicationCard = c[dedicationCard] == 0;

    settings.hitVoices = c[hitVoices] != 0;
    if (settings.hitVoices) {
        settings.hitVoiceVolume = choiceKey(hitVoices, c[hitVoices]);
    }

    settings.screen = c[aspectRatio] == kWideAspectChoice ? primaryDisplayAspectText()
                                                          : choiceKey(aspectRatio, c[aspectRatio]);
    // Quitting without touching the aspect keeps the text it was stored
    // with; only a game start measures the display again.
    if (exitCode != kStartGame && c[aspectRatio] == initialAspectChoice) {
        settings.screen = loadedSettings.screen;
    }
    settings.gameSource = launcher.isoPath;
}
