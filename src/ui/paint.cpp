// The drawing primitives every part of the screen paints with: text in the
// debug font, filled and outlined rectangles, and the looks shared by more
// than one screen (heading buttons, row boxes, scroll bars).
#include "ui/paint.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/draw_list.h"
#include "ui/layout.h"

namespace {
// One observer for the whole program; while it is nullptr, drawText skips the call.
TextObserver gTextObserver = nullptr;
} // namespace

// Replaces the observer set before, so only one can listen at a time.
void setTextObserver(TextObserver observer)
{
    gTextObserver = observer;
}

void drawText(SDL_Renderer* renderer, float x, float y, std::string_view text, Rgb colour,
              float scale)
{
    // Told before the operation is submitted, so the observer hears the text whether the frame is
    // drawn or recorded.
    if (gTextObserver != nullptr) {
        gTextObserver(x, y, text, scale);
    }
    DrawOp op;
    op.kind = DrawKind::text;
    op.r = colour.r;
    op.g = colour.g;
    op.b = colour.b;
    // Only the position counts for text; its extent follows from the characters and the scale.
    op.rect = {x, y, 0, 0};
    op.scale = scale;
    submitDrawOp(renderer, op, text);
}

namespace {

DrawOp rectOp(DrawKind kind, const SDL_FRect& rect, Rgb colour, Uint8 alpha)
{
    DrawOp op;
    op.kind = kind;
    op.r = colour.r;
    op.g = colour.g;
    op.b = colour.b;
    op.alpha = alpha;
    op.rect = rect;
    return op;
}

} // namespace

void fillRect(SDL_Renderer* renderer, const SDL_FRect& rect, Rgb colour, Uint8 alpha)
{
    submitDrawOp(renderer, rectOp(DrawKind::fill, rect, colour, alpha));
}

void outlineRect(SDL_Renderer* renderer, const SDL_FRect& rect, Rgb colour, Uint8 alpha)
{
    submitDrawOp(renderer, rectOp(DrawKind::outline, rect, colour, alpha));
}

void clearCanvas(SDL_Renderer* renderer, Rgb colour)
{
    submitDrawOp(renderer, rectOp(DrawKind::clear, {}, colour, 255));
}

void drawTexture(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_FRect* source,
                 const SDL_FRect* dest)
{
    DrawOp op;
    op.kind = DrawKind::texture;
    op.texture = texture;
    // The flags keep "no rectangle given" apart from an empty one. Both rectangles are copied, so
    // the caller's need not outlive the call, while the texture is held by pointer.
    op.hasSource = source != nullptr;
    op.source = source != nullptr ? *source : SDL_FRect{};
    op.hasRect = dest != nullptr;
    op.rect = dest != nullptr ? *dest : SDL_FRect{};
    submitDrawOp(renderer, op);
}

void clipTo(SDL_Renderer* renderer, const SDL_Rect* clip)
{
    submitClip(renderer, clip);
}

SDL_FRect headingButtonRect(std::string_view label)
{
    // 8 pixels of padding on each side, matched by the label's offset in paintHeadingButton:
    // "Close" gives 5 * 8 + 16 = 56.
    const float w = textWidth(label) + 16;
    return {kListRight - w, 36, w, 20};
}

void paintHeadingButton(SDL_Renderer* renderer, const SDL_FRect& button, std::string_view label,
                        bool hovered)
{
    fillRect(renderer, button, kTextBright, hovered ? 26 : 14);
    outlineRect(renderer, button, kTextBright, hovered ? 64 : 28);
    // An offset of 6 centres the 8 pixel font in the 20 pixel height that headingButtonRect gives.
    drawText(renderer, button.x + 8, button.y + 6, label, hovered ? kTextBright : kTextNormal, 1);
}

void paintRowBox(SDL_Renderer* renderer, const SDL_FRect& box, bool focused, bool hovered)
{
    // Focus wins over hover, so a row with both is painted once.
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
    // The thumb takes the share of the band that the band takes of the content: 200 of 800 gives
    // 50. The inner max keeps it from outgrowing the band when the content is shorter.
    const float thumb = std::max(band * band / std::max(contentHeight, band), kScrollThumbMin);
    const float travel = band - thumb;
    fillRect(renderer, {kScrollBarX, top, kScrollBarWidth, band}, kTextBright, 22);
    // maxScroll must be above 0, as it divides here. With a band of 200 and a thumb of 50, half
    // the scroll puts the thumb 75 below `top`, and the full scroll ends it at the band's lower
    // edge.
    fillRect(renderer, {kScrollBarX, top + (scroll / maxScroll) * travel, kScrollBarWidth, thumb},
             kAccent, 160);
}
