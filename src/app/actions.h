// Row actions, the exit and play guards, and the primary button.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <string>

struct Launcher;

// Shown from the first frame when the settings file exists but cannot be
// read or scanned, and when Start Game is refused because of it.
constexpr const char* kSettingsUnreadableMessage =
    "private/launcher.json could not be read and will be left as it is";
constexpr const char* kSettingsBlockStartMessage =
    "The game cannot start until private/launcher.json is fixed or removed";

int activateRow(Launcher& launcher, int32_t row);
int primaryButton(Launcher& launcher);
int playGuard(Launcher& launcher);
int exitGuard(Launcher& launcher);
// SIGHUP, SIGINT or SIGTERM: quit at once (a running build is stopped by
// the shutdown), unless an update is installing: that one finishes first,
// and the launcher ends when it has.
int quitSignalGuard(Launcher& launcher);
void openCommunityInvite(Launcher& launcher);
