// The drawing primitives every part of the screen paints with: text in the
// debug font, filled and outlined rectangles, and the looks shared by more
// than one screen (heading buttons, row boxes, scroll bars).
#include "ui/paint.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/layout.h"

namespace {

// The clip rectangle in units of `scale`, rounded outwards.
SDL_Rect scaledClip(const SDL_Rect& clip, float scale)
{
    const int left = static_cast<int>(std::floor(clip.x / scale));
    const int top = static_cast<int>(std::floor(clip.y / scale));
    const int right = static_cast<int>(std::ceil((clip.x + clip.w) / scale));
    const int bottom = static_cast<int>(std::ceil((clip.y + clip.h) / scale));
    return {left, top, right - left, bottom - top};
}

TextObserver gTextObserver = nullptr;

} // namespace

void setTextObserver(TextObserver observer)
{
    gTextObserver = observer;
}

void drawText(SDL_Renderer* renderer, float x, float y, std::string_view text, Rgb colour,
              float scale)
{
    // SDL applies the render scale to the clip rectangle too, so a clip set
    // in canvas pixels would move and shrink under scaled text; express it
    // in the scaled units for the duration of the call.
    SDL_Rect clip{};
    const bool clipped =
        scale != 1 && SDL_RenderClipEnabled(renderer) && SDL_GetRenderClipRect(renderer, &clip);
    SDL_SetRenderScale(renderer, scale, scale);
    if (clipped) {
        const SDL_Rect scaled = scaledClip(clip, scale);
        SDL_SetRenderClipRect(renderer, &scaled);
    }
    if (gTextObserver != nullptr) {
        gTextObserver(x, y, text, scale);
    }
    SDL_SetRenderDrawColor(renderer, colour.r, colour.g, colour.b, 255);
    const std::string copy(text);
    SDL_RenderDebugText(renderer, x / scale, y / scale, copy.c_str());
    SDL_SetRenderScale(renderer, 1, 1);
    if (clipped) {
        SDL_SetRenderClipRect(renderer, &clip);
    }
}

void fillRect(SDL_Renderer* renderer, const SDL_FRect& rect, Rgb colour, Uint8 alpha)
{
    SDL_SetRenderDrawColor(renderer, colour.r, colour.g, colour.b, alpha);
    SDL_RenderFillRect(renderer, &rect);
}

void outlineRect(SDL_Renderer* renderer, const SDL_FRect& rect, Rgb colour, Uint8 alpha)
{
    SDL_SetRenderDrawColor(renderer, colour.r, colour.g, colour.b, alpha);
    SDL_RenderRect(renderer, &rect);
}

SDL_FRect headingButtonRect(std::string_view label)
{
    const float w = textWidth(label) + 16;
    return {kListRight - w, 36, w, 20};
}

void paintHeadingButton(SDL_Renderer* renderer, const SDL_FRect& button, std::string_view label,
                        bool hovered)
{
    fillRect(renderer, button, kTextBright, hovered ? 26 : 14);
    outlineRect(renderer, button, kTextBright, hovered ? 64 : 28);
    drawText(renderer, button.x + 8, button.y + 6, label, hovered ? kTextBright : kTextNormal, 1);
}

void paintRowBox(SDL_Renderer* renderer, const SDL_FRect& box, bool focused, bool hovered)
{
    if (focused) {
        fillRect(renderer, box, kAccent, 26);
        outlineRect(renderer, box, kAccent, 80);
    } else if (hovered) {
        fillRect(renderer, box, kTextBright, 12);
    }
}

void paintScrollBar(SDL_Renderer* renderer, float top, float band, float contentHeight,
                    float scroll, float maxScroll)
{
    const float thumb = std::max(band * band / std::max(contentHeight, band), kScrollThumbMin);
    const float travel = band - thumb;
    fillRect(renderer, {kScrollBarX, top, kScrollBarWidth, band}, kTextBright, 22);
    fillRect(renderer, {kScrollBarX, top + (scroll / maxScroll) * travel, kScrollBarWidth, thumb},
             kAccent, 160);
}
