// The navigation table: what the bound inputs ask for, the modifier rules
// that keep desktop shortcuts out, and the control names the hints take.
#include <gtest/gtest.h>

#include "core/list_view.h"
#include "core/navigation.h"

namespace {

struct KeyCase {
    SDL_Keycode key;
    SDL_Keymod mod;
    NavAction action;
    const char* why;
};

// Each row pins one rule about which binding wins. Enter is the key where modifiers pick between
// actions: Alt is looked at first, then Ctrl, then the bare key, so Ctrl+Alt+Enter is fullscreen
// and not play. For Tab, Q, W and L a desktop modifier yields none, whereas the arrows act
// whatever is held.
const KeyCase kKeyCases[] = {
    {SDLK_RETURN, SDL_KMOD_NONE, NavAction::activate, "Enter"},
    {SDLK_RETURN, SDL_KMOD_LALT, NavAction::fullscreen, "Alt+Enter comes before Enter"},
    {SDLK_RETURN, SDL_KMOD_LCTRL, NavAction::play, "Ctrl+Enter plays"},
    {SDLK_RETURN, SDL_KMOD_LCTRL | SDL_KMOD_LALT, NavAction::fullscreen, "Alt wins over Ctrl"},
    {SDLK_TAB, SDL_KMOD_NONE, NavAction::next, "Tab"},
    {SDLK_TAB, SDL_KMOD_LSHIFT, NavAction::previous, "Shift turns Tab around"},
    {SDLK_TAB, SDL_KMOD_LCTRL, NavAction::none, "Ctrl+Tab is the desktop's"},
    {SDLK_Q, SDL_KMOD_LSHIFT, NavAction::previous, "Shift never blocks"},
    {SDLK_Q, SDL_KMOD_LGUI, NavAction::none, "GUI+Q is the desktop's"},
    {SDLK_W, SDL_KMOD_LALT, NavAction::none, "Alt+W is the desktop's"},
    {SDLK_UP, SDL_KMOD_LCTRL, NavAction::up, "arrows take any modifier"},
    {SDLK_BACKSPACE, SDL_KMOD_NONE, NavAction::leave, "Backspace never exits"},
    {SDLK_L, SDL_KMOD_NONE, NavAction::showLog, "L opens the build log"},
    {SDLK_L, SDL_KMOD_LCTRL, NavAction::none, "Ctrl+L is the desktop's"},
    {SDLK_C, SDL_KMOD_LCTRL, NavAction::copy, "Ctrl+C copies, as people press it"},
    {SDLK_HOME, SDL_KMOD_NONE, NavAction::first, "Home"},
    {SDLK_END, SDL_KMOD_NONE, NavAction::last, "End"},
    {SDLK_F1, SDL_KMOD_NONE, NavAction::none, "an unbound key"},
};

TEST(NavigationTable, KeysMapToTheirActions)
{
    for (const KeyCase& c : kKeyCases) {
        EXPECT_EQ(keyAction(c.key, c.mod), c.action) << c.why;
    }
}

TEST(NavigationTable, PadButtonsAndTheWheel)
{
    // SDL names the face buttons by where they sit, not by the letter printed on them, so these
    // bindings keep their place across pads.
    EXPECT_EQ(padButtonAction(SDL_GAMEPAD_BUTTON_SOUTH), NavAction::activate);
    EXPECT_EQ(padButtonAction(SDL_GAMEPAD_BUTTON_BACK), NavAction::back);
    EXPECT_EQ(padButtonAction(SDL_GAMEPAD_BUTTON_START), NavAction::play);
    // Held directions are polled with key repeat, not taken as presses.
    EXPECT_EQ(padButtonAction(SDL_GAMEPAD_BUTTON_DPAD_UP), NavAction::none);
    EXPECT_EQ(padButtonAction(SDL_GAMEPAD_BUTTON_NORTH), NavAction::showLog);
    EXPECT_EQ(padButtonAction(SDL_GAMEPAD_BUTTON_WEST), NavAction::copy);
    EXPECT_EQ(padButtonAction(SDL_GAMEPAD_BUTTON_LEFT_STICK), NavAction::none);
    // Only the sign decides: above zero scrolls up, and everything else, zero included, scrolls
    // down.
    EXPECT_EQ(wheelAction(1), NavAction::scrollUp);
    EXPECT_EQ(wheelAction(-1), NavAction::scrollDown);
    EXPECT_EQ(wheelAction(0), NavAction::scrollDown) << "a sideways turn scrolls down";
}

TEST(NavigationTable, EveryHintedActionIsNamedOnEveryDevice)
{
    // Fullscreen is not in this list because a pad has no control for it; its empty name is
    // checked at the end.
    const NavAction hinted[] = {NavAction::previous, NavAction::next,     NavAction::up,
                                NavAction::play,     NavAction::activate, NavAction::back,
                                NavAction::showLog,  NavAction::copy};
    for (const NavDevice device :
         {NavDevice::keyboard, NavDevice::pad, NavDevice::playStationPad}) {
        for (const NavAction action : hinted) {
            EXPECT_FALSE(controlName(action, device).empty())
                << "action " << static_cast<int>(action) << " device " << static_cast<int>(device);
        }
    }
    EXPECT_EQ(controlName(NavAction::play, NavDevice::keyboard), kPlayKeyName);
    EXPECT_EQ(controlName(NavAction::activate, NavDevice::playStationPad), "X");
    EXPECT_EQ(controlName(NavAction::fullscreen, NavDevice::pad), "") << "no pad fullscreen";
}

TEST(ListView, WrapsStepsAndKeepsTheFocusInView)
{
    EXPECT_EQ(wrapIndex(-1, 5), 4);
    EXPECT_EQ(wrapIndex(5, 5), 0);
    // In C++ -6 % 5 is -1, so a bare remainder would be a negative index; it has to be brought up
    // to 4. An empty list gives 0, where a remainder by zero would be undefined.
    EXPECT_EQ(wrapIndex(-6, 5), 4);
    EXPECT_EQ(wrapIndex(3, 0), 0);

    ListView view;
    ListLines lines;
    lines.count = 10;
    lines.top = 100;
    lines.bottom = 200; // a band of 100: four lines of 24 on a pitch of 26
    lines.rowHeight = 24;
    lines.pitch = 26;
    // Ten pitches less the gap of 2 that would follow the last line, which makes 258.
    lines.contentHeight = 10 * 26 - 2;
    // One step back from the first line wraps round to the last.
    stepFocus(view, lines.count, -1);
    EXPECT_EQ(view.focus, 9);
    scrollIntoView(view, lines);
    // Content of 258 less the band of 100.
    EXPECT_EQ(view.maxScroll, 158);
    EXPECT_EQ(view.scroll, 158) << "the last line's bottom on the band's bottom";
    view.focus = 2;
    scrollIntoView(view, lines);
    EXPECT_EQ(view.scroll, 52) << "the line's top on the band's top";
    view.focus = 99;
    scrollIntoView(view, lines);
    // The focus may be out of date when a list has shrunk; 99 is brought back to the last index,
    // 9.
    EXPECT_EQ(view.focus, 9) << "clamped to the lines";
}

TEST(ListView, HitsOnlyInsideTheBand)
{
    ListView view;
    ListLines lines;
    lines.count = 2;
    lines.top = 100;
    lines.bottom = 130;
    // The second line's box reaches below the band.
    view.rowRects = {{10, 100, 50, 24}, {10, 126, 50, 24}};
    EXPECT_EQ(listHitAt(view, lines, 20, 110), 0);
    // The second box runs from 126 to 150 but the band ends at 130, so 128 lies in both and 140 in
    // the box alone. Checking the boxes without the band would let a hidden part take clicks.
    EXPECT_EQ(listHitAt(view, lines, 20, 128), 1);
    EXPECT_EQ(listHitAt(view, lines, 20, 140), -1) << "the box's part below the band";
    // A click returns the line it hit and also moves the focus there, while hovering is kept in a
    // field of its own, with -1 for no line.
    EXPECT_EQ(clickList(view, lines, 20, 128), 1);
    EXPECT_EQ(view.focus, 1);
    hoverList(view, lines, 20, 110);
    EXPECT_EQ(view.hover, 0);
    clearListHover(view);
    EXPECT_EQ(view.hover, -1);
}

} // namespace
