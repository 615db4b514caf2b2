// One scrolling list of lines, as the settings tabs and the disc picker show
// it: the record a screen keeps for its list, the geometry the screen hands
// over each time, and the free functions that move the focus, keep it in
// view and find the line under the mouse. A screen supplies its lines and
// how to paint one line (ui/list_paint.h); the list does the rest.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <vector>

// A list scrolls (wheel, scroll bar) when it has more scroll than this.
// maxScroll is a whole number of pixels, so any threshold below 1 reads the
// same.
constexpr float kScrollsAbove = 0.5f;

struct ListView {
    int32_t focus = 0;   // the focused line
    int32_t hover = -1;  // the line under the mouse, -1 for none
    float scroll = 0;    // pixels the list is scrolled down
    float maxScroll = 0; // content height past the band, 0 when it fits
    // The box of every line of the last painted frame, an empty one for a
    // line not painted. A line partly inside the band has its whole box
    // here; the hit tests take only points inside the band.
    std::vector<SDL_FRect> rowRects;
};

// How a screen lays out its lines this frame.
struct ListLines {
    int32_t count = 0;
    // The band of the screen that shows the lines.
    float top = 0;
    float bottom = 0;
    float rowHeight = 0;
    // From one line's top to the next when `tops` is empty.
    float pitch = 0;
    // Offset of each line's top from the first line's; empty: `pitch` apart.
    std::vector<float> tops;
    // Room above each line that scrolls into view with it (a group
    // heading); empty: none.
    std::vector<float> leads;
    float contentHeight = 0;
    // The focused line is lit (false while the focus is outside the list).
    bool focusShown = true;
};

// `index` brought into 0 .. count - 1 by wrapping around; 0 for an empty
// range. C++ remainder truncates toward zero, so a negative index takes a
// second remainder.
int32_t wrapIndex(int32_t index, int32_t count);

// Offset of line `i`'s top from the first line's.
float lineTop(const ListLines& lines, int32_t i);
// The first line that can reach into the band at the view's scroll.
int32_t firstLineNear(const ListView& view, const ListLines& lines);
// Whether the list is longer than its band: the wheel scrolls it and the
// scroll bar shows only then.
bool listScrolls(const ListView& view);

// Clamps the focus to the lines and scrolls so that the focused line (with
// its lead) lies inside the band; recomputes maxScroll.
void scrollIntoView(ListView& view, const ListLines& lines);
// Moves the focus by `step` lines, wrapping around.
void stepFocus(ListView& view, int32_t count, int32_t step);
// A list shown afresh: from its top, focused on `focus`, nothing hovered.
void showFromTop(ListView& view, int32_t focus);
// Scrolls by `pixels`, within 0 .. maxScroll.
void scrollBy(ListView& view, float pixels);

// The line whose box holds (x, y) inside the band, or -1.
int32_t listHitAt(const ListView& view, const ListLines& lines, float x, float y);
// Mouse motion: the line under the pointer becomes the hovered one.
void hoverList(ListView& view, const ListLines& lines, float x, float y);
void clearListHover(ListView& view);
// A click: the line hit takes the focus; returns it, or -1.
int32_t clickList(ListView& view, const ListLines& lines, float x, float y);
