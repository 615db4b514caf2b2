// A screen: what fills the content area (the settings tabs, the disc
// picker, the build log viewer), as one row of the table of screens
// (screens/screens.h). Each screen lives in one file of this layer, which
// holds its answers to the navigation actions, its clicks and hover, its
// paint, its footer hint and description, and its state's logic.
#pragma once

#include <cstdint>
#include <string>

#include "core/navigation.h"

struct Launcher;

// What a screen's answer leaves for the app: the deeds that reach past
// the screens (a row's action, the exit guard, the disc choice), named here
// and carried out by the app.
enum class ScreenAsk {
    done,        // answered; nothing more to do
    passOn,      // not this screen's: the frame around the screens takes it
    activateRow, // run the action of catalogue row `row`
    exit,        // ask to exit (the exit guard)
    chooseDisc,  // take `path` as the disc image, as a dialog choice
};

struct ScreenAnswer {
    ScreenAsk ask = ScreenAsk::done;
    int32_t row = -1; // for activateRow
    std::string path; // for chooseDisc
};

// The answers that carry no row or path.
inline ScreenAnswer passOn()
{
    return {ScreenAsk::passOn, -1, {}};
}
inline ScreenAnswer askToExit()
{
    return {ScreenAsk::exit, -1, {}};
}
inline ScreenAnswer activateRowAnswer(int32_t row)
{
    return {ScreenAsk::activateRow, row, {}};
}

struct Screen {
    const char* name;
    // Whether the screen is open (the tabs always are, under the others).
    bool (*shown)(const Launcher&);
    // Closes it, for a click on a tab in the sidebar; nullptr for the tabs.
    void (*close)(Launcher&);
    // The answer to a navigation action. Play, fullscreen and the log
    // viewer are the frame's on every screen and never come here.
    ScreenAnswer (*answer)(Launcher&, NavAction);
    // A left click at (x, y) in canvas pixels, on the top screen only.
    ScreenAnswer (*click)(Launcher&, float x, float y);
    // Mouse motion, given to every open screen: one that is covered has no
    // hit areas, so it loses its hover.
    void (*hover)(Launcher&, float x, float y);
    // The pointer left the window.
    void (*clearHover)(Launcher&);
    // Whether the pointer is over one of the screen's controls.
    bool (*hovered)(const Launcher&);
    // Paints the content area and writes the screen's hit areas.
    void (*paint)(Launcher&);
    // The footer's input hint, and what it describes when no status
    // message is shown.
    std::string (*hint)(const Launcher&);
    std::string (*description)(const Launcher&);
    // The screen shows the build log: the footer offers no Log button.
    bool showsBuildLog;
};
