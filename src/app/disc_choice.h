// Choosing the disc image: the desktop's file dialog and its answer, a path
// dropped or picked, and opening and closing the launcher's own disc picker.
#pragma once

#include <SDL3/SDL.h>

#include <string>

struct Launcher;

// A disc image whose path holds bytes that are not plain UTF-8 text.
constexpr const char* kRenameDiscMessage =
    "Rename this disc image: its path must be plain UTF-8 text";

// Asks the desktop for its file dialog (the result arrives as an event);
// in Steam mode opens the launcher's own disc picker instead.
void showIsoDialog(Launcher& launcher);
void SDLCALL isoDialogCallback(void* userdata, const char* const* filelist, int filter);
// Returns true when the path was taken as the disc image.
bool acceptIsoPath(Launcher& launcher, const std::string& path);
// The dialog could not be shown (`reason`: SDL's words): the launcher's own
// disc picker opens instead.
void isoDialogFailed(Launcher& launcher, const std::string& reason);

// Opens the picker on the found images and starts searching the places;
// an open picker stays as it is.
void openDiscPicker(Launcher& launcher);
// Closes the picker and lets go of its searches (never waiting for them).
void closeDiscPicker(Launcher& launcher);
