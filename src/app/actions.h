// Row actions, the exit and play guards, and the disc image.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <string>

#include "core/disc_picker.h"

struct Launcher;

// Shown from the first frame when the settings file exists but cannot be
// read or scanned, and when Start Game is refused because of it.
constexpr const char* kSettingsUnreadableMessage =
    "private/launcher.json could not be read and will be left as it is";
constexpr const char* kSettingsBlockStartMessage =
    "The game cannot start until private/launcher.json is fixed or removed";

// A disc image whose path holds bytes that are not plain UTF-8 text.
constexpr const char* kRenameDiscMessage =
    "Rename this disc image: its path must be plain UTF-8 text";

int activateSelection(Launcher& launcher);
int activateRow(Launcher& launcher, int32_t row);
int primaryButton(Launcher& launcher);
int playGuard(Launcher& launcher);
int exitGuard(Launcher& launcher);
// SIGHUP, SIGINT or SIGTERM: quit at once (a running build is stopped by
// the shutdown), unless an update is installing: that one finishes first,
// and the launcher ends when it has.
int quitSignalGuard(Launcher& launcher);
// Reset Defaults on the selected tab: the first press arms it for four
// seconds, a second press within them restores the tab's rows.
void pressResetDefaults(Launcher& launcher);
// Asks the desktop for its file dialog (the result arrives as an event);
// in Steam mode opens the launcher's own disc picker instead.
void showIsoDialog(Launcher& launcher);
void SDLCALL isoDialogCallback(void* userdata, const char* const* filelist, int filter);
// A disc image chosen in the dialog, by a drop or in the picker. What is
// at the path is looked at off the main thread: the choice waits (see
// pollChosenDisc) and replaces any choice still waiting.
void chooseIsoPath(Launcher& launcher, const std::string& path);
// The choice of `path` once its file system has said what is there: stored
// (and the picker closed), or refused with the reason. True when stored.
bool takeIsoPath(Launcher& launcher, const std::string& path, PathKind kind);
// Every frame: a waiting choice takes effect when its answer has come, and
// says it is being checked while it has not. A build or an install started
// since the choice drops it.
void pollChosenDisc(Launcher& launcher);
// Forgets a waiting choice; its answer, whenever it comes, is ignored.
void dropChosenDisc(Launcher& launcher);
// The dialog could not be shown (`reason`: SDL's words): the launcher's own
// disc picker opens instead.
void isoDialogFailed(Launcher& launcher, const std::string& reason);
void openCommunityInvite(Launcher& launcher);
// Selects `row` of `tab` with the focus on the rows, scrolled to the top.
void moveTo(Launcher& launcher, int32_t tab, int32_t row);
