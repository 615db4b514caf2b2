// The screens in their order on top, and what the frame asks of them: the
// top screen, the paint of a whole frame, and the footer's words.
#pragma once

#include <span>
#include <string>

#include "screens/screen.h"

struct FrameList;
struct Launcher;

// Every screen, the one drawn on top first.
std::span<const Screen* const> screensOnTop();
// The first open screen of screensOnTop(): it paints the content area and
// answers the input.
const Screen& topScreen(const Launcher& launcher);

// Records the whole frame's drawing calls into `frame`: resets the hit
// areas, then the surfaces, header and sidebar, the top screen and the
// footer, writing the hit areas as they go. Nothing is drawn.
void recordFrame(Launcher& launcher, FrameList& frame);
// Paints the whole frame and writes the hit areas, without presenting it
// (tests read the pixels back at this point).
void paintFrame(Launcher& launcher);
// The frame's calls drawn straight to the renderer one by one, in the order
// the paint makes them, with no list and no backdrop: the picture that the
// recorded frame must reproduce.
void paintFrameCallByCall(Launcher& launcher);
// The frame of every turn: records it, and when it differs from the frame
// on screen (or that one may be spoiled), paints and presents it. Returns
// whether it presented.
bool drawFrame(Launcher& launcher);
// drawFrame without the present: true when it painted a changed frame
// (tests read the window's pixels back at this point, then present).
bool paintChangedFrame(Launcher& launcher);
// The window's picture may no longer be the last frame presented (an
// expose, a resize, a hidden window): the next drawFrame presents.
void forgetShownFrame(Launcher& launcher);

// The text the footer describes: the status message, else what an armed
// two-press confirmation said, else that the game folder is not answering
// (while a look at it that says nothing of its own waits), else the top
// screen's description.
std::string footerDescriptionText(const Launcher& launcher);
// Whether the footer shows a status text (in the accent colour) rather
// than a description: any of those but the description.
bool footerShowsStatus(const Launcher& launcher);
