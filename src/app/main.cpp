// The launcher executable: everything lives in the library.
#define SDL_MAIN_HANDLED
#include <SDL3/SDL_main.h>

#include "app/startup.h"

int main(int argc, char** argv)
{
    SDL_SetMainReady();
    return runLauncher(argc, argv);
}
