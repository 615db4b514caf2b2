// Conversion between the stored settings and the row choices.
#pragma once

#include <cstdint>

#include "settings/settings_file.h"

struct Launcher;

void choicesFromSettings(Launcher& launcher, const LauncherSettings& settings);
void settingsFromChoices(const Launcher& launcher, LauncherSettings& settings,
                         const LauncherSettings& loadedSettings, int exitCode,
                         int32_t initialAspectChoice);
