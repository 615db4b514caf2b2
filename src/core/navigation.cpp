/*
 * Turns raw key, pad and wheel input into actions by searching kNavBindings, and finds control
 * names for texts in the same table. Presses and wheel turns take the first row that matches
 * input, code and modifiers, so row order decides between overlapping rules. Held buttons and
 * names are looked up the other way, from action to row.
 */
#include "core/navigation.h"

bool modifiersAllow(ModRule rule, SDL_Keymod mod)
{
    // Each SDL mask covers the left and right key, so either one counts.
    const bool ctrl = (mod & SDL_KMOD_CTRL) != 0;
    const bool alt = (mod & SDL_KMOD_ALT) != 0;
    const bool gui = (mod & SDL_KMOD_GUI) != 0;
    switch (rule) {
    case ModRule::plain:
        return !ctrl && !alt && !gui;
    case ModRule::altDown:
        return alt;
    case ModRule::ctrlDownAltUp:
        return ctrl && !alt;
    case ModRule::any:
        break;
    }
    return true;
}

namespace {

const NavBinding* findBinding(NavInput input, int32_t code, SDL_Keymod mod)
{
    // Ctrl+Alt+Enter meets the altDown row before the catch-all Enter row, giving fullscreen.
    for (const NavBinding& binding : kNavBindings) {
        if (binding.input == input && binding.code == code && modifiersAllow(binding.mods, mod)) {
            return &binding;
        }
    }
    return nullptr;
}

bool isPadInput(NavInput input)
{
    return input == NavInput::padButton || input == NavInput::padHeld;
}

} // namespace

NavAction keyAction(SDL_Keycode key, SDL_Keymod mod)
{
    const NavBinding* binding = findBinding(NavInput::key, static_cast<int32_t>(key), mod);
    if (binding == nullptr) {
        return NavAction::none;
    }
    if (binding->shiftReverses && (mod & SDL_KMOD_SHIFT) != 0) {
        return binding->action == NavAction::next ? NavAction::previous : NavAction::next;
    }
    return binding->action;
}

NavAction padButtonAction(Uint8 button)
{
    const NavBinding* binding = findBinding(NavInput::padButton, button, SDL_KMOD_NONE);
    return binding != nullptr ? binding->action : NavAction::none;
}

NavAction wheelAction(float y)
{
    // The table knows only codes 1 and 0, so a `y` of exactly 0 also becomes scrollDown.
    const NavBinding* binding = findBinding(NavInput::wheel, y > 0 ? 1 : 0, SDL_KMOD_NONE);
    return binding != nullptr ? binding->action : NavAction::none;
}

bool padHolds(SDL_Gamepad* pad, NavAction action)
{
    // Goes past rows whose button is up, so several buttons may serve one action.
    for (const NavBinding& binding : kNavBindings) {
        if (binding.input == NavInput::padHeld && binding.action == action &&
            SDL_GetGamepadButton(pad, static_cast<SDL_GamepadButton>(binding.code))) {
            return true;
        }
    }
    return false;
}

std::string controlName(NavAction action, NavDevice device)
{
    const bool pad = device != NavDevice::keyboard;
    for (const NavBinding& binding : kNavBindings) {
        if (binding.action != action || isPadInput(binding.input) != pad) {
            continue;
        }
        const char* name =
            device == NavDevice::playStationPad ? binding.playStationName : binding.name;
        // Unnamed rows are passed over: for play on the keyboard, Ctrl+Enter has no name, so the
        // F5 row answers.
        if (name != nullptr) {
            return name;
        }
    }
    return "";
}
