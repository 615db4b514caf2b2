// The settings tabs, the screen under every other: the Game tab's banner or
// a tab's heading, then the selected tab's rows. Moving between the tabs
// and the rows, changing a row's choice, Reset Defaults, the rows' clicks
// and hover, and the footer's words for them.
#pragma once

#include <string>

#include <cstdint>
#include <string>

#include "core/message.h"
#include "screens/screen.h"

struct Launcher;

// Pixels one turn of the mouse wheel scrolls a tab's rows.
constexpr float kWheelStep = 36;

// The tabs' row of the table of screens.
extern const Screen kTabsScreen;

// Paints the tab's content and writes the rows' and Reset Defaults' hit
// areas.
void drawContent(Launcher& launcher);

// The disc status sentence: the Disc 2 ISO row's description, the Game
// banner's line without a built game, and the answer to a disc taken.
Message discStatusMessage(const Launcher& launcher);
std::string discStatusText(const Launcher& launcher); // its words
// The update status: the Updates tab's heading and its rows' description.
Message updateStatusMessage(const Launcher& launcher);
std::string updateStatusText(const Launcher& launcher); // its words

void changeTab(Launcher& launcher, int32_t step);
// A direction: in the tab list up and down change the tab and right enters
// the rows; in the rows up and down move, left and right change the choice
// (left on an action row goes back to the tab list).
void navigate(Launcher& launcher, int32_t dx, int32_t dy);
// Reset Defaults on the selected tab: the first press arms it for four
// seconds, a second press within them restores the tab's rows (one sooner
// than kConfirmMinGapMs after the first does nothing).
void pressResetDefaults(Launcher& launcher);
// What Reset Defaults says on the tab labelled `tabLabel`: at the first
// press, and once the defaults are back.
Message confirmResetMessage(const char* tabLabel);
Message defaultsRestoredMessage(const char* tabLabel);
