// Geometry of the row list: the band of the screen that shows the selected
// tab's rows, the offsets of the rows in it, and the scroll that keeps the
// selected row inside it.
#pragma once

#include <cstdint>
#include <vector>

struct Launcher;

// The band of the screen that shows the selected tab's rows.
struct RowArea {
    float listTop;
    float listBottom;
    float rowHeight;
};

constexpr float kRowGap = 2;
constexpr float kGroupSpace = 16;
constexpr float kGroupExtraSpace = 8;

RowArea rowAreaFor(const Launcher& launcher);
// Fills `tops` with the offset of every row of `tab` in the list and
// returns the content height.
float rowOffsets(int32_t tab, float rowHeight, std::vector<float>& tops);
// Clamps the selected row to the tab and scrolls so that it lies inside the
// row area; recomputes maxScroll.
void ensureRowVisible(Launcher& launcher);
