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

int activateSelection(Launcher& launcher);
int activateRow(Launcher& launcher, int32_t row);
int primaryButton(Launcher& launcher);
int playGuard(Launcher& launcher);
int exitGuard(Launcher& launcher);
// What the first exit request during a build says.
constexpr const char* kExitArmedMessage =
    "A build is running. Exit again (or click Cancel) to stop it";
// What Reset Defaults says on the tab labelled `tabLabel`: at the first
// press, and once the defaults are back.
std::string confirmResetMessage(const char* tabLabel);
std::string defaultsRestoredMessage(const char* tabLabel);
// SIGHUP, SIGINT or SIGTERM: quit at once (a running build is stopped by
// the shutdown), unless an update is installing: that one finishes first,
// and the launcher ends when it has.
int quitSignalGuard(Launcher& launcher);
// Reset Defaults on the selected tab: the first press arms it for four
// seconds, a second press within them restores the tab's rows.
void pressResetDefaults(Launcher& launcher);
void openCommunityInvite(Launcher& launcher);
