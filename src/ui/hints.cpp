// The footer's input hint names the controls of the device used last; the
// shoulder buttons go by their PlayStation names when such a pad is open.
#include "ui/hints.h"

#include <SDL3/SDL.h>

#include "core/launcher.h"

namespace {

bool isPlayStationType(SDL_GamepadType type)
{
    return type == SDL_GAMEPAD_TYPE_PS3 || type == SDL_GAMEPAD_TYPE_PS4 ||
           type == SDL_GAMEPAD_TYPE_PS5;
}

} // namespace

bool playStationPadPresent()
{
    int count = 0;
    SDL_JoystickID* ids = SDL_GetGamepads(&count);
    if (ids == nullptr) {
        return false;
    }
    bool found = false;
    for (int i = 0; i < count && !found; ++i) {
        // Pads the frame loop has not opened yet are passed over.
        SDL_Gamepad* pad = SDL_GetGamepadFromID(ids[i]);
        found = pad != nullptr && isPlayStationType(SDL_GetGamepadType(pad));
    }
    SDL_free(ids);
    return found;
}

NavDevice hintDevice(const Launcher& launcher)
{
    if (!launcher.usingGamepad) {
        return NavDevice::keyboard;
    }
    return playStationPadPresent() ? NavDevice::playStationPad : NavDevice::pad;
}

std::string composeHint(std::initializer_list<HintPart> parts, NavDevice device, int32_t language)
{
    std::string hint;
    for (const HintPart& part : parts) {
        if (!hint.empty()) {
            hint += " - ";
        }
        hint += controlName(part.actions[0], device);
        if (part.actions[1] != NavAction::none) {
            hint += '/';
            hint += controlName(part.actions[1], device);
        }
        if (part.word[0] != '\0') {
            hint += ' ';
            hint += translate(language, "hint", part.word);
        }
    }
    return hint;
}

std::string tabsHint(NavDevice device, int32_t language)
{
    return composeHint({{{NavAction::previous, NavAction::next}, "Tab"},
                        {{NavAction::up, NavAction::none}, ""},
                        {{NavAction::play, NavAction::none}, "Play"}},
                       device, language);
}

std::string hintText(const Launcher& launcher)
{
    return tabsHint(hintDevice(launcher), drawnLanguage(launcher));
}
