// The benchmarks that start the whole launcher measure it as a player on
// an ordinary desktop sees it: a 1280x800 window drawn at 2x. The offscreen
// driver's own display (1024x768) would open a smaller window drawn at a
// fractional scale, whose frames cost a little more and are not comparable
// with runs on a real desktop.
#pragma once

#include <SDL3/SDL.h>

#include "app/startup.h"

inline bool largeBenchDesktop(SDL_DisplayID, SDL_Rect* usable)
{
    *usable = SDL_Rect{0, 0, 1920, 1080};
    return true;
}

// Call before startLauncher.
inline void useLargeBenchDesktop()
{
    setUsableBoundsSource(largeBenchDesktop);
}
