/*
 * Keeps a list's focus, scroll offset and hovered line consistent with the lines a screen lays
 * out. Stepping the focus only changes an index; scrollIntoView then clamps it and moves the
 * scroll to match. It also sets maxScroll, which wheel scrolling and listScrolls rely on, so it
 * has to run first. Hit tests read the boxes of the last painted frame instead.
 */
#include "core/list_view.h"

#include <algorithm>

#include "core/util.h"

int32_t wrapIndex(int32_t index, int32_t count)
{
    // With index -1 and count 5 the first remainder is -1, adding 5 gives 4, and the last
    // remainder keeps 4.
    return count <= 0 ? 0 : (index % count + count) % count;
}

float lineTop(const ListLines& lines, int32_t i)
{
    // A non-empty `tops` needs an entry for `i`, as nothing checks the range here.
    return lines.tops.empty() ? static_cast<float>(i) * lines.pitch : lines.tops[i];
}

int32_t firstLineNear(const ListView& view, const ListLines& lines)
{
    // Evenly spaced lines start at the one the scroll has reached; others
    // are few, and are walked from the first.
    if (!lines.tops.empty() || lines.pitch <= 0) {
        return 0;
    }
    return std::max(static_cast<int32_t>(view.scroll / lines.pitch), 0);
}

bool listScrolls(const ListView& view)
{
    return view.maxScroll > kScrollsAbove;
}

void scrollIntoView(ListView& view, const ListLines& lines)
{
    const float band = lines.bottom - lines.top;
    view.maxScroll = std::max(0.0f, lines.contentHeight - band);
    if (lines.count <= 0) {
        view.focus = 0;
        view.scroll = std::clamp(view.scroll, 0.0f, view.maxScroll);
        return;
    }
    view.focus = std::clamp(view.focus, 0, lines.count - 1);
    const float top = lineTop(lines, view.focus);
    const float lead = lines.leads.empty() ? 0 : lines.leads[view.focus];
    // Pull a line down far enough that its lead (a heading) shows too.
    const float wanted = std::max(0.0f, top - lead);
    float scroll = view.scroll;
    // The upward case comes first, so a heading above wins over the line's bottom edge. Downward,
    // a band of 100 with a 20-high line at 150 scrolls to 70.
    if (scroll > wanted) {
        scroll = wanted;
    } else if (top + lines.rowHeight > scroll + band) {
        scroll = top + lines.rowHeight - band;
    }
    view.scroll = std::clamp(scroll, 0.0f, view.maxScroll);
}

void stepFocus(ListView& view, int32_t count, int32_t step)
{
    view.focus = wrapIndex(view.focus + step, count);
}

void showFromTop(ListView& view, int32_t focus)
{
    view.focus = focus;
    view.scroll = 0;
    view.hover = -1;
}

void scrollBy(ListView& view, float pixels)
{
    // The focus stays put, so a later scrollIntoView pulls the view back to it.
    view.scroll = std::clamp(view.scroll + pixels, 0.0f, view.maxScroll);
}

int32_t listHitAt(const ListView& view, const ListLines& lines, float x, float y)
{
    if (y < lines.top || y >= lines.bottom) {
        return -1;
    }
    return firstHit(view.rowRects.data(), view.rowRects.size(), x, y);
}

void hoverList(ListView& view, const ListLines& lines, float x, float y)
{
    view.hover = listHitAt(view, lines, x, y);
}

void clearListHover(ListView& view)
{
    view.hover = -1;
}

int32_t clickList(ListView& view, const ListLines& lines, float x, float y)
{
    const int32_t hit = listHitAt(view, lines, x, y);
    if (hit >= 0) {
        // A miss leaves the focus where it was.
        view.focus = hit;
    }
    return hit;
}
