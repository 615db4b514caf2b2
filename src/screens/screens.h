// The screens in their order on top, and what the frame asks of them: the
// top screen, the paint of a whole frame, and the footer's words.
#pragma once

#include <span>
#include <string>

#include "screens/screen.h"

struct Launcher;

// Every screen, the one drawn on top first.
std::span<const Screen* const> screensOnTop();
// The first open screen of screensOnTop(): it paints the content area and
// answers the input.
const Screen& topScreen(const Launcher& launcher);

// Paints the whole frame: resets the hit areas, then the surfaces, header
// and sidebar, the top screen and the footer. It does not present (tests
// read the pixels back at this point).
void paintFrame(Launcher& launcher);
// paintFrame, then present.
void drawFrame(Launcher& launcher);

// The text the footer describes: the status message, else the top
// screen's description.
std::string footerDescriptionText(const Launcher& launcher);
