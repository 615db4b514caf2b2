// Stand-in until the settings file lands: choices start at their defaults.
#include "settings/choices.h"

#include "app/launcher.h"

void choicesFromSettings(Launcher& launcher, const LauncherSettings&)
{
    launcher.choices = launcher.defaultChoices;
}

void settingsFromChoices(const Launcher& launcher, LauncherSettings& settings,
                         const LauncherSettings&, int, int32_t)
{
    settings.gameSource = launcher.isoPath;
}
