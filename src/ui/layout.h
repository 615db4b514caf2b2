// Geometry of the screen in logical pixels (the canvas is 640 by 400): the
// panels the row list sits between, the band of the screen that shows the
// selected tab's rows, the offsets of the rows in it, and the scroll that
// keeps the selected row inside it. Every other position of the list, the
// banner and the bottom panels is derived from the numbers here.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <vector>

#include "core/list_view.h"

struct Launcher;

// The Game tab's picture banner at the top of the content area.
constexpr SDL_FRect kBanner{152, 34, 472, 134};
// The progress panel above the footer while a build or an install runs,
// and the Cancel button at its right end (only while a build runs).
constexpr SDL_FRect kProgressPanel{152, 334, 472, 22};
constexpr SDL_FRect kCancelButton{564, 337, 56, 16};
// The footer bar along the bottom of the content area.
constexpr SDL_FRect kFooterBar{137, 362, 503, 38};

// Left and right edges of the row list (rows, headings, buttons and the
// reset button line up on them).
constexpr float kListLeft = kBanner.x;
constexpr float kListRight = kBanner.x + kBanner.w;
// The scroll bar's x; a list that can scroll ends this far left of it.
constexpr float kScrollBarX = 620;
constexpr float kScrollBarGap = 6;
constexpr float kScrollBarWidth = 3;
constexpr float kScrollThumbMin = 20; // the shortest thumb
// First row of the list: below the banner on the Game tab, below the
// heading hairline on the others.
constexpr float kGameListTop = kBanner.y + kBanner.h + 12;
// The heading of a tab (and of the picker and the log viewer): its title
// at scale 2, whose descenders reach down to kHeadingTitleY + 16, and its
// description under it, one line at kHeadingDescriptionY or two from
// kHeadingTwoLinesY, kHeadingLinePitch apart. Every line keeps at least
// kHeadingGap free above it (below the title) and below it (above the
// hairline), so a description in any language never touches either.
constexpr float kHeadingTitleY = 32;
constexpr float kHeadingTitleScale = 2;
constexpr float kHeadingGap = 1;
constexpr float kHeadingDescriptionY = 54;
constexpr float kHeadingTwoLinesY = kHeadingTitleY + 8 * kHeadingTitleScale + 2;
constexpr float kHeadingLinePitch = 9;
constexpr float kHeadingHairlineY = 68;
static_assert(kHeadingTwoLinesY >= kHeadingTitleY + 8 * kHeadingTitleScale + kHeadingGap);
static_assert(kHeadingTwoLinesY + kHeadingLinePitch + 8 + kHeadingGap <= kHeadingHairlineY);
static_assert(kHeadingDescriptionY + 8 + kHeadingGap <= kHeadingHairlineY);
// The description keeps this far left of the heading's button.
constexpr float kHeadingButtonGap = 8;
constexpr float kTabListTop = kHeadingHairlineY + 4;
// Space kept between the list and the progress panel above it.
constexpr float kPanelGap = 4;
// Width of the label column at the left of a row, and the room left between
// an action row's status text and its button.
constexpr float kLabelColumn = 128;
constexpr float kStatusGap = 10;

// The band of the screen that shows the selected tab's rows.
struct RowArea {
    float listTop;
    float listBottom;
    float rowHeight;
};

// Height of a list line: the Game tab's rows are taller, every other list
// (the other tabs, the disc picker) uses kRowHeight.
constexpr float kRowHeight = 24;
constexpr float kGameRowHeight = 30;
constexpr float kRowGap = 2;
constexpr float kGroupSpace = 16;
constexpr float kGroupExtraSpace = 8;

RowArea rowAreaFor(const Launcher& launcher);
// The selected tab's rows as lines of the launcher's list.
ListLines tabListLines(const Launcher& launcher);
// Whether the tab's list is longer than its band: the wheel scrolls it and
// the scroll bar shows only then.
bool canScroll(const Launcher& launcher);
// The clip of a row list between `top` and `bottom`: two pixels wider than
// the list on each side, for the row outlines.
SDL_Rect rowListClip(float top, float bottom);
// Right edge of a list's lines: left of the scroll bar when there is one.
float listRight(const ListView& view);
// Fills `tops` with the offset of every row of `tab` in the list and
// returns the content height.
float rowOffsets(int32_t tab, float rowHeight, std::vector<float>& tops);
// Clamps the selected row to the tab and scrolls so that it (and the heading
// of a group it starts) lies inside the row area; recomputes maxScroll.
void ensureRowVisible(Launcher& launcher);
