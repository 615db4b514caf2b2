// Catalogue row ids, the counts of rows and tabs, and the tab numbers and
// Game tab positions that other code names. Every per-row array in the
// launcher is indexed by SettingRow.
#pragma once

#include <cstdint>

enum SettingRow : int32_t {
    resolution,
    displayMode,
    msaa,
    smaa,
    sharpening,
    ambientOcclusion,
    lighting,
    aspectRatio,
    frameRate,
    audioOutput,
    hitVoices,
    introMovies,
    unlocks,
    cpuCostumes,
    freeCamera,
    dedicationCard,
    textureDump,
    keyboardPlayer,
    releaseCheck,
    checkAtStartup,
    displayLanguage,
    discImage,
    buildGame,
    startGame,
};

// Counted from the ids: the last row is the catalogue's last (the catalogue
// checks that it has one entry per id).
constexpr int32_t kSettingRowCount = startGame + 1;
constexpr int32_t kTabCount = 5;

// Tab numbers used by name.
constexpr int32_t kGameTab = 0;
constexpr int32_t kUpdatesTab = 4;

// Positions of the Game tab's rows.
constexpr int32_t kStartGamePos = 0;
constexpr int32_t kDiscImagePos = 1;
constexpr int32_t kBuildGamePos = 2;
constexpr int32_t kLanguagePos = 3;
