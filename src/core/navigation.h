// Navigation: every key, pad button and mouse wheel turn the launcher
// answers, mapped in one table to the actions that each screen answers in
// its own way (the tab rows move the selection, the disc picker its focus).
// The input hints and every text that names a control take the names from
// the same table, so a key is named in one place.
#pragma once

#include <SDL3/SDL.h>

#include <array>
#include <cstdint>
#include <string>

// Which modifier keys a binding accepts. Shift never blocks a binding.
enum class ModRule {
    any,
    // Without Ctrl, Alt and GUI, so that window manager and desktop
    // shortcuts on letter keys and Tab pass through untouched.
    plain,
    altDown,
    ctrlDownAltUp,
};

// Whether the modifiers `mod` of a key press meet `rule`.
bool modifiersAllow(ModRule rule, SDL_Keymod mod);

enum class NavAction {
    none,
    up,
    down,
    left,
    right,
    previous, // the tab above, the picker's place before
    next,     // the tab below, the picker's place after
    activate, // the selected row or tab, the picker's focused line
    back,     // leave the rows or ask to exit; the picker goes up or closes
    leave,    // leave the rows, never exit; the picker as back
    play,
    fullscreen,
    scrollUp, // the wheel: the tab list scrolls, the picker's focus moves
    scrollDown,
    showLog, // open the build log viewer
    first,   // the log viewer's first and last lines
    last,
    copy, // the log viewer's lines to the clipboard
};

enum class NavInput : uint8_t {
    key,       // a key press with its modifiers
    padButton, // a controller button press
    padHeld,   // a controller button read while held, with key repeat timing
    wheel,     // a wheel turn: code 1 upward, 0 any other
};

struct NavBinding {
    NavInput input;
    int32_t code; // SDL_Keycode, SDL_GamepadButton, or the wheel's direction
    ModRule mods;
    NavAction action;
    // Shift turns next into previous (Shift+Tab).
    bool shiftReverses;
    // The control's name in the hints and texts (nullptr: not named), and
    // for pad buttons the name on a PlayStation pad.
    const char* name;
    const char* playStationName;
};

// Names that texts outside the hints spell out, each used by its table row.
inline constexpr char kPlayKeyName[] = "F5";
inline constexpr char kPlayButtonName[] = "Start";

// clang-format off
// Every input the launcher answers. For an input with several rows the first
// row whose modifier rule holds wins; an input without a matching row does
// nothing. Rows are named once, on the row the hints show.
inline constexpr NavBinding kNavBindings[] = {
    {NavInput::key, SDLK_F11, ModRule::any, NavAction::fullscreen, false, nullptr, nullptr},          // fullscreen on and off
    {NavInput::key, SDLK_RETURN, ModRule::altDown, NavAction::fullscreen, false, nullptr, nullptr},   // Alt+Enter: the same, as in games
    {NavInput::key, SDLK_RETURN, ModRule::ctrlDownAltUp, NavAction::play, false, nullptr, nullptr},   // Ctrl+Enter: play from any screen
    {NavInput::key, SDLK_RETURN, ModRule::any, NavAction::activate, false, "Enter", nullptr},         // the selected row, tab or line
    {NavInput::key, SDLK_SPACE, ModRule::any, NavAction::activate, false, nullptr, nullptr},          // the same as Enter
    {NavInput::key, SDLK_F5, ModRule::any, NavAction::play, false, kPlayKeyName, nullptr},            // play from any screen
    {NavInput::key, SDLK_TAB, ModRule::plain, NavAction::next, true, nullptr, nullptr},               // Shift+Tab goes back
    {NavInput::key, SDLK_PAGEUP, ModRule::any, NavAction::previous, false, nullptr, nullptr},         // the tab or place before
    {NavInput::key, SDLK_PAGEDOWN, ModRule::any, NavAction::next, false, nullptr, nullptr},           // the tab or place after
    {NavInput::key, SDLK_Q, ModRule::plain, NavAction::previous, false, "Q", nullptr},                // as the left shoulder
    {NavInput::key, SDLK_E, ModRule::plain, NavAction::next, false, "E", nullptr},                    // as the right shoulder
    {NavInput::key, SDLK_UP, ModRule::any, NavAction::up, false, "Arrows", nullptr},                  // the row (or tab) above
    {NavInput::key, SDLK_DOWN, ModRule::any, NavAction::down, false, nullptr, nullptr},               // the row (or tab) below
    {NavInput::key, SDLK_LEFT, ModRule::any, NavAction::left, false, nullptr, nullptr},               // previous choice, the tabs, the folder above
    {NavInput::key, SDLK_RIGHT, ModRule::any, NavAction::right, false, nullptr, nullptr},             // next choice, into the rows or the folder
    {NavInput::key, SDLK_W, ModRule::plain, NavAction::up, false, nullptr, nullptr},                  // W, A, S and D as the arrows
    {NavInput::key, SDLK_S, ModRule::plain, NavAction::down, false, nullptr, nullptr},                // as Down
    {NavInput::key, SDLK_A, ModRule::plain, NavAction::left, false, nullptr, nullptr},                // as Left
    {NavInput::key, SDLK_D, ModRule::plain, NavAction::right, false, nullptr, nullptr},               // as Right
    {NavInput::key, SDLK_ESCAPE, ModRule::any, NavAction::back, false, "Esc", nullptr},               // leave the rows or ask to exit; up a folder
    {NavInput::key, SDLK_BACKSPACE, ModRule::any, NavAction::leave, false, nullptr, nullptr},         // focus the tabs, never exit
    {NavInput::key, SDLK_L, ModRule::plain, NavAction::showLog, false, "L", nullptr},                 // the build log viewer, from any screen
    {NavInput::key, SDLK_HOME, ModRule::any, NavAction::first, false, nullptr, nullptr},              // the log's first line held
    {NavInput::key, SDLK_END, ModRule::any, NavAction::last, false, nullptr, nullptr},                // the log's newest line
    {NavInput::key, SDLK_C, ModRule::any, NavAction::copy, false, "C", nullptr},                      // copy the log's lines (Ctrl+C too)
    {NavInput::padButton, SDL_GAMEPAD_BUTTON_SOUTH, ModRule::any, NavAction::activate, false, "A", "X"},   // as Enter
    {NavInput::padButton, SDL_GAMEPAD_BUTTON_EAST, ModRule::any, NavAction::back, false, "B", "O"},        // as Escape
    {NavInput::padButton, SDL_GAMEPAD_BUTTON_BACK, ModRule::any, NavAction::back, false, nullptr, nullptr}, // as Escape
    {NavInput::padButton, SDL_GAMEPAD_BUTTON_START, ModRule::any, NavAction::play, false, kPlayButtonName, kPlayButtonName}, // as F5
    {NavInput::padButton, SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, ModRule::any, NavAction::previous, false, "LB", "L1"},  // as Q
    {NavInput::padButton, SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, ModRule::any, NavAction::next, false, "RB", "R1"},     // as E
    {NavInput::padButton, SDL_GAMEPAD_BUTTON_NORTH, ModRule::any, NavAction::showLog, false, "Y", "Tri"},       // as L (triangle)
    {NavInput::padButton, SDL_GAMEPAD_BUTTON_WEST, ModRule::any, NavAction::copy, false, "X", "Square"},        // as C
    {NavInput::padHeld, SDL_GAMEPAD_BUTTON_DPAD_UP, ModRule::any, NavAction::up, false, "D-Pad", "D-Pad"},  // as Up, repeating while held
    {NavInput::padHeld, SDL_GAMEPAD_BUTTON_DPAD_DOWN, ModRule::any, NavAction::down, false, nullptr, nullptr},   // as Down
    {NavInput::padHeld, SDL_GAMEPAD_BUTTON_DPAD_LEFT, ModRule::any, NavAction::left, false, nullptr, nullptr},   // as Left
    {NavInput::padHeld, SDL_GAMEPAD_BUTTON_DPAD_RIGHT, ModRule::any, NavAction::right, false, nullptr, nullptr}, // as Right
    {NavInput::wheel, 1, ModRule::any, NavAction::scrollUp, false, nullptr, nullptr},    // an upward turn
    {NavInput::wheel, 0, ModRule::any, NavAction::scrollDown, false, nullptr, nullptr},  // any other turn, a sideways one too
};
// clang-format on

// The action of a key press, with Shift+Tab turned around; none for a key
// the table does not bind.
NavAction keyAction(SDL_Keycode key, SDL_Keymod mod);
// The action of a controller button press (not the held directions).
NavAction padButtonAction(Uint8 button);
// The action of a wheel turn by `y`.
NavAction wheelAction(float y);
// Whether a held controller button of `pad` asks for `action`.
bool padHolds(SDL_Gamepad* pad, NavAction action);

// The device whose names a text uses.
enum class NavDevice { keyboard, pad, playStationPad };
// The name of the first named control for `action` on `device`, or "".
std::string controlName(NavAction action, NavDevice device);
