// Row actions, the exit and play guards, and the primary button.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <string>

struct Launcher;

// Shown from the first frame when the settings file exists but cannot be
// read or scanned (a start refused because of it says
// kSettingsBlockStartMessage).
constexpr const char* kSettingsUnreadableMessage =
    "private/launcher.json could not be read and will be left as it is";

int activateRow(Launcher& launcher, int32_t row);
int primaryButton(Launcher& launcher);
int playGuard(Launcher& launcher);
int exitGuard(Launcher& launcher);
// What the first exit request during a build says.
constexpr const char* kExitArmedMessage =
    "A build is running. Exit again (or click Cancel) to stop it";

// SIGHUP, SIGINT or SIGTERM: quit at once (a running build is stopped by
// the shutdown), unless an update is installing: that one finishes first,
// and the launcher ends when it has.
int quitSignalGuard(Launcher& launcher);
void openCommunityInvite(Launcher& launcher);
