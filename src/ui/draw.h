// The frame around the screens: surfaces, header and sidebar.
#pragma once

#include <string>

struct Launcher;

// Paints the surfaces, the header and the sidebar, and writes the tabs',
// the primary button's and Join Discord's hit areas.
void paintFrameAround(Launcher& launcher);

// The label of the sidebar's primary button for the launcher's state.
std::string primaryButtonLabel(const Launcher& launcher);
