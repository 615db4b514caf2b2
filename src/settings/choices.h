// Conversion between the stored settings and the row choices.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/rows.h"

#include "settings/settings_file.h"

struct Launcher;

// One choice per row for what `settings` store (0 for the action rows).
std::array<int32_t, kSettingRowCount> choicesForSettings(const LauncherSettings& settings);
void choicesFromSettings(Launcher& launcher, const LauncherSettings& settings);
// What Reset Defaults restores: the stored settings' own defaults as
// choices, the resolution following a display `displayHeight` high.
void initDefaultChoices(Launcher& launcher, int32_t displayHeight);
void settingsFromChoices(const Launcher& launcher, LauncherSettings& settings,
                         const LauncherSettings& loadedSettings, int exitCode,
                         int32_t initialAspectChoice);

// The keys of the settings file that this launcher changed since start-up:
// those of every row whose choice differs from `initialChoices` or that a
// Reset Defaults restored (launcher.resetRows), and "game_source" when the
// disc differs from `loadedSettings`' one. At save, every other key keeps
// what another launcher may have written meanwhile.
std::vector<std::string>
changedSettingKeys(const Launcher& launcher,
                   const std::array<int32_t, kSettingRowCount>& initialChoices,
                   const LauncherSettings& loadedSettings);
// The settings file's keys that `row` is stored in (none for action rows).
std::span<const char* const> rowSettingKeys(int32_t row);

// The text "21:9" is stored as: the display's own ratio ("3440:1440") when
// it is wider than 16:9 and narrower than 3:1, else "64:27". A width and
// height of 0 stand for no display mode.
std::string wideAspectText(int32_t width, int32_t height);
