// Immediate-mode drawing of the whole screen.
#pragma once

#include <string>

struct Launcher;

struct FrameList;

// Records the whole frame's drawing calls into `frame` and writes the hit
// areas; nothing is drawn.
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
// The window's picture may no longer be the last frame presented (an
// expose, a resize, a hidden window): the next drawFrame presents.
void forgetShownFrame(Launcher& launcher);

// The label of the sidebar's primary button for the launcher's state.
std::string primaryButtonLabel(const Launcher& launcher);
