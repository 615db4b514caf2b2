// The launcher in the tests' pseudo-language: the real program with every
// catalogue replaced by texts 40% longer, accented and in brackets, so an
// end-to-end test can tell each drawn text that went through the
// catalogues from one that did not.
#define SDL_MAIN_HANDLED
#include <SDL3/SDL_main.h>

#include "app/startup.h"
#include "core/language.h"
#include "pseudo_language.h"

int main(int argc, char** argv)
{
    SDL_SetMainReady();
    setTranslationHook(pseudoTranslation);
    return runLauncher(argc, argv);
}
