// The content area of a tab: its banner, heading and setting rows.
#pragma once

struct Launcher;

// Paints the tab's content and writes the rows' and Reset Defaults' hit
// areas.
void drawContent(Launcher& launcher);
