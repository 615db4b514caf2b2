// The catalogue of setting rows and tabs: constant tables and the few
// operations on a row's choice.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/rows.h"
#include "settings/settings_file.h"

// One choice of a row.
struct Choice {
    const char* text; // on the chip and in the banner's summary
    // The word the settings file stores for it, or nullptr where the row
    // stores a number or a flag instead.
    const char* key;
    // The number the settings file stores (height, samples, fps), or 0.
    int32_t value;
};

// How a row's choice is kept in the stored settings: which member of
// LauncherSettings holds it and in what form. Both conversions and the
// defaults Reset Defaults restores (LauncherSettings' own, as choices) are
// loops over these.
enum class StoredAs {
    nothing,     // an action row
    number,      // the last choice whose number is not above the stored one
    exactNumber, // the choice with exactly the stored number, else the first
    portBits,    // the choice is the stored number's two low bits
    word,        // the choice with the stored word, else `fallback`
    flag,        // the second choice is the flag set
    flagCleared, // the first choice is the flag set
    voice,       // the first choice clears the flag; the others store a word
    // The choice with the stored word, else `fallback`; a stored word the
    // choice reads as is kept, so a word the row does not know stays.
    keptWord,
};

struct RowStore {
    StoredAs as = StoredAs::nothing;
    int32_t LauncherSettings::*number = nullptr;
    bool LauncherSettings::*flag = nullptr;
    std::string LauncherSettings::*text = nullptr;
    int32_t fallback = 0; // the choice for a stored word the row does not have
};

constexpr RowStore storedNumber(int32_t LauncherSettings::*m)
{
    return {StoredAs::number, m};
}
constexpr RowStore storedExactNumber(int32_t LauncherSettings::*m)
{
    return {StoredAs::exactNumber, m};
}
constexpr RowStore storedPortBits(int32_t LauncherSettings::*m)
{
    return {StoredAs::portBits, m};
}
constexpr RowStore storedWord(std::string LauncherSettings::*m, int32_t fallback)
{
    return {StoredAs::word, nullptr, nullptr, m, fallback};
}
constexpr RowStore storedKeptWord(std::string LauncherSettings::*m, int32_t fallback)
{
    return {StoredAs::keptWord, nullptr, nullptr, m, fallback};
}
constexpr RowStore storedFlag(bool LauncherSettings::*m)
{
    return {StoredAs::flag, nullptr, m};
}
constexpr RowStore storedFlagCleared(bool LauncherSettings::*m)
{
    return {StoredAs::flagCleared, nullptr, m};
}
constexpr RowStore storedVoice(bool LauncherSettings::*on, std::string LauncherSettings::*word,
                               int32_t fallback)
{
    return {StoredAs::voice, nullptr, on, word, fallback};
}

struct SettingDef {
    const char* label;
    std::span<const Choice> choices; // one entry for the action rows
    bool isSwitch;
    const char* group; // heading that starts at this row, or nullptr
    const char* description;
    RowStore store;
};

struct TabDef {
    const char* label;
    const char* description;
    bool hasReset;
    std::span<const int32_t> rows;
};

extern const std::array<SettingDef, kSettingRowCount> kSettingDefs;
extern const std::array<TabDef, kTabCount> kTabDefs;

struct Launcher;

bool isActionRow(int32_t row);
int32_t choiceCount(int32_t row);
// The text of `choice` of `row`. A choice outside the row reads as its
// nearest choice, a two-choice row reads any nonzero choice as its second,
// and the keyboard player only by its two low bits (as the port is stored).
std::string settingValueText(int32_t row, int32_t choice);
// The text a choice is drawn with, in the launcher's drawn language (the
// languages in their own words, Auto with the one it picked).
std::string shownChoiceText(const Launcher& launcher, int32_t row, int32_t choice);
// The stored word and number of an in-range `choice` of `row`.
const char* choiceKey(int32_t row, int32_t choice);
int32_t choiceValue(int32_t row, int32_t choice);
// The choice of `row` whose stored word is `key`, else `fallback`.
int32_t choiceWithKey(int32_t row, std::string_view key, int32_t fallback);
// The last choice of `row` (whose stored numbers ascend) with a number not
// above `value`; 0 when every one is above.
int32_t lastChoiceNotAbove(int32_t row, int32_t value);
void stepChoice(Launcher& launcher, int32_t row, int32_t step);
int32_t resolutionChoiceForHeight(int32_t height);

// Number of rows of tab `tab`, and the catalogue row at position `pos`.
int32_t tabRowCount(int32_t tab);
int32_t tabRowAt(int32_t tab, int32_t pos);
