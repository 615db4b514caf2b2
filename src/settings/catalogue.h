// The catalogue of setting rows and tabs: constant tables and the few
// operations on a row's choice.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "core/rows.h"

struct SettingDef {
    const char* label;
    int32_t choiceCount;
    bool isSwitch;
    const char* group; // heading that starts at this row, or nullptr
    const char* description;
};

struct TabDef {
    const char* label;
    const char* description;
    bool hasReset;
    std::span<const int32_t> rows;
};

extern const std::array<SettingDef, kSettingRowCount> kSettingDefs;
extern const std::array<TabDef, kTabCount> kTabDefs;

extern const std::array<int32_t, 5> kResolutionHeights;
extern const std::array<int32_t, 4> kMsaaSamples;
extern const std::array<int32_t, 4> kFrameRates;
extern const std::array<const char*, 5> kAspectRatios;

struct Launcher;

bool isActionRow(int32_t row);
std::string settingValueText(int32_t row, int32_t choice);
void stepChoice(Launcher& launcher, int32_t row, int32_t step);
int32_t resolutionChoiceForHeight(int32_t height);

// Index of the last entry of an ascending `table` that is not greater than
// `value`; 0 when every entry is greater.
template <typename T, size_t N>
int32_t lastIndexNotAbove(const std::array<T, N>& table, int32_t value)
{
    int32_t index = 0;
    for (size_t i = 0; i < N; ++i) {
        if (table[i] <= value) {
            index = static_cast<int32_t>(i);
        }
    }
    return index;
}
void initDefaultChoices(Launcher& launcher, int32_t displayHeight);
void pressResetDefaults(Launcher& launcher);

// Number of rows of tab `tab`, and the catalogue row at position `pos`.
int32_t tabRowCount(int32_t tab);
int32_t tabRowAt(int32_t tab, int32_t pos);
