// Immediate-mode drawing of the whole screen.
#pragma once

#include <string>

struct Launcher;

// Paints the whole frame and writes the hit areas, without presenting it
// (tests read the pixels back at this point).
void paintFrame(Launcher& launcher);
// paintFrame, then present.
void drawFrame(Launcher& launcher);

// The label of the sidebar's primary button for the launcher's state.
std::string primaryButtonLabel(const Launcher& launcher);
