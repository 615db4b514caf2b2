// The one state record of the launcher. The entry function owns it for the
// life of the process; every other piece of the program works on it by
// reference. SDL objects and child processes named here belong to it and are
// released only in the shutdown order of closeLauncher().
#pragma once

#include <SDL3/SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/disc_picker.h"
#include "core/rows.h"

struct Launcher {
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* background = nullptr;
    SDL_Cursor* arrowCursor = nullptr;
    SDL_Cursor* handCursor = nullptr;
    bool handCursorShown = false;
    std::array<int32_t, kSettingRowCount> choices{};
    std::array<int32_t, kSettingRowCount> defaultChoices{};
    int32_t tab = 0;
    int32_t row = 0;
    float scroll = 0;
    float maxScroll = 0;
    int32_t hoverTab = -1;
    int32_t hoverRow = -1;
    int32_t hoverChip = -1;
    bool hoverCancel = false;
    bool hoverPrimary = false;
    bool hoverReset = false;
    bool hoverDiscord = false;
    bool contentFocus = true;
    bool gameBuilt = false;
    bool hasVersionFile = false;
    bool usingGamepad = false;
    SDL_Window* window = nullptr;
    int32_t resetConfirmTab = -1;
    uint64_t resetConfirmUntil = 0;
    std::string isoPath;
    std::string statusMessage;
    std::string progressLine;
    SDL_Process* buildProcess = nullptr;
    int32_t buildPid = 0;
    bool exitArmed = false;
    uint64_t buildStartedAt = 0;
    uint64_t nextBuildPoll = 0;
    uint64_t exitArmedUntil = 0;
    std::string gameRoot;
    std::string latestVersion;
    std::string updateMessage;
    SDL_Process* updateProcess = nullptr;
    bool updateInstalling = false;
    bool updateAtStartup = false;
    std::array<SDL_FRect, kTabCount> tabRects{};
    SDL_FRect cancelRect{};
    SDL_FRect primaryRect{};
    SDL_FRect resetRect{};
    SDL_FRect discordRect{};
    std::vector<SDL_FRect> rowRects;
    std::vector<std::vector<SDL_FRect>> chipRects;
    // What the running update child has printed so far, drained every
    // frame so a chatty script never blocks on a full pipe; only the tail
    // is kept, since just the last line counts.
    std::string updateOutput;
    // The launcher's own disc picker, open when the system file dialog
    // could not be shown.
    DiscPicker picker;
};

// Exit codes of the operations that can end the launcher.
constexpr int kKeepRunning = -1;
constexpr int kStartGame = 0;
constexpr int kQuit = 1;
