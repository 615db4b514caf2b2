// Painting of a list (core/list_view.h): the lines that reach into the band,
// each on the shared row look, under the band's clip, then the scroll bar.
// The screen paints what one line holds, and anything else that belongs
// under the clip (group headings, a note on an empty page).
#pragma once

#include <SDL3/SDL.h>

#include <algorithm>

#include "core/list_view.h"
#include "ui/layout.h"
#include "ui/paint.h"

// One line as the list hands it to the screen's painter.
struct ListLine {
    int32_t index;
    SDL_FRect box; // its whole box, in canvas pixels
    bool focused;  // lit as the focus
    bool hovered;
};

// Paints the lines that reach into the band, writes their boxes into
// `view.rowRects` (a line partly inside is painted whole and cut by the
// clip), calls paintLine(const ListLine&) for each after its row box and
// paintUnderClip() after the last, then paints the scroll bar when the list
// scrolls. The view must have been scrolled into view for `lines`.
template <class PaintLine, class PaintUnderClip>
void paintList(SDL_Renderer* renderer, ListView& view, const ListLines& lines,
               PaintLine&& paintLine, PaintUnderClip&& paintUnderClip)
{
    view.rowRects.assign(static_cast<size_t>(std::max(lines.count, 0)), SDL_FRect{});
    const SDL_Rect clip = rowListClip(lines.top, lines.bottom);
    clipTo(renderer, &clip);
    const float right = listRight(view);
    for (int32_t i = firstLineNear(view, lines); i < lines.count; ++i) {
        const float y = lines.top + lineTop(lines, i) - view.scroll;
        if (y > lines.bottom) {
            break; // this line and every later one start below the band
        }
        if (lines.top > y + lines.rowHeight) {
            continue; // wholly above the band
        }
        const ListLine line{i,
                            {kListLeft, y, right - kListLeft, lines.rowHeight},
                            lines.focusShown && i == view.focus,
                            i == view.hover};
        view.rowRects[i] = line.box;
        paintRowBox(renderer, line.box, line.focused, line.hovered);
        paintLine(line);
    }
    paintUnderClip();
    clipTo(renderer, nullptr);
    if (listScrolls(view)) {
        paintScrollBar(renderer, lines.top, lines.bottom - lines.top, lines.contentHeight,
                       view.scroll, view.maxScroll);
    }
}
