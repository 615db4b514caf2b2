// The disc picker's input: keys, clicks, the wheel and controller buttons
// while it is open, and the events that fill it.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <string>

struct Launcher;

// Once per frame: takes what the picker's workers found, and tells a
// worker that no longer answers from one that is only slow.
void pollDiscPicker(Launcher& launcher);

// Handles what belongs to the picker: the failed-dialog and search events
// always, and while it is open the input it answers. Returns false for the
// events the ordinary handling takes on (quit requests, F5, F11, the
// sidebar, the Cancel button, mouse motion for the launcher's own hover).
bool handlePickerEvent(Launcher& launcher, const SDL_Event& event, bool windowFocused);
// A controller direction while the picker is open: up and down move, left
// goes up a folder, right opens the focused folder.
void pickerNavigate(Launcher& launcher, int32_t dx, int32_t dy);
