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

std::string hintText(const Launcher& launcher)
{
    if (!launcher.usingGamepad) {
        return "Q/E Tab - Arrows - F5 Play";
    }
    return playStationPadPresent() ? "L1/R1 Tab - D-Pad - Start Play"
                                   : "LB/RB Tab - D-Pad - Start Play";
}
