// Stand-in until the screen issue lands: a cleared, presented frame that
// still writes the sidebar hit areas and keeps the row list in view.
#include "ui/draw.h"

#include "app/launcher.h"
#include "app/loop.h"

void drawText(SDL_Renderer* renderer, float x, float y, std::string_view text, Rgb colour,
              float scale)
{
    SDL_SetRenderScale(renderer, scale, scale);
    SDL_SetRenderDrawColor(renderer, colour.r, colour.g, colour.b, 255);
    std::string copy(text);
    SDL_RenderDebugText(renderer, x / scale, y / scale, copy.c_str());
    SDL_SetRenderScale(renderer, 1, 1);
}

void drawContent(Launcher& launcher)
{
    ensureRowVisible(launcher);
}
void drawFooter(Launcher& launcher)
{
    launcher.cancelRect = {};
}

void drawFrame(Launcher& launcher)
{
    SDL_SetRenderDrawColor(launcher.renderer, 16, 13, 12, 255);
    SDL_RenderClear(launcher.renderer);
    for (int i = 0; i < kTabCount; ++i) {
        launcher.tabRects[i] = {8, 38.0f + 30.0f * i, 120, 26};
    }
    launcher.primaryRect = {8, 332, 120, 30};
    launcher.discordRect = {8, 368, 120, 22};
    launcher.resetRect = {};
    drawContent(launcher);
    drawFooter(launcher);
    SDL_RenderPresent(launcher.renderer);
}
