/*
 * Turns the selected tab and the task panel's state into the geometry of the row list. The band
 * and the row offsets are combined into one set of lines, which the scrolling code uses to bring
 * the selected row into view. Nothing is cached here, so a changed tab or panel counts at the next
 * call.
 */
#include "ui/layout.h"

#include <algorithm>

#include "core/launcher.h"
#include "settings/catalogue.h"

RowArea rowAreaFor(const Launcher& launcher)
{
    const bool game = launcher.tab == kGameTab;
    // While a build or an install runs the progress panel takes the bottom;
    // otherwise the list reaches down to where the panel would end.
    const float bottom = taskPanelShown(launcher) ? kProgressPanel.y - kPanelGap
                                                  : kProgressPanel.y + kProgressPanel.h;
    return {game ? kGameListTop : kTabListTop, bottom, game ? kGameRowHeight : kRowHeight};
}

ListLines tabListLines(const Launcher& launcher)
{
    const RowArea area = rowAreaFor(launcher);
    ListLines lines;
    lines.count = tabRowCount(launcher.tab);
    lines.top = area.listTop;
    lines.bottom = area.listBottom;
    lines.rowHeight = area.rowHeight;
    lines.pitch = area.rowHeight + kRowGap;
    // Must run before the leads are sized, since it is what sizes `tops`.
    lines.contentHeight = rowOffsets(launcher.tab, area.rowHeight, lines.tops);
    lines.leads.resize(lines.tops.size());
    for (int32_t i = 0; i < lines.count; ++i) {
        // The lead covers the heading's own space but not the extra gap before later groups.
        lines.leads[i] = kSettingDefs[tabRowAt(launcher.tab, i)].group != nullptr ? kGroupSpace : 0;
    }
    lines.focusShown = launcher.contentFocus;
    return lines;
}

bool canScroll(const Launcher& launcher)
{
    return listScrolls(launcher.list);
}

SDL_Rect rowListClip(float top, float bottom)
{
    // The height stays at least 1 even when `bottom` is not below `top`.
    return {static_cast<int>(kListLeft) - 2, static_cast<int>(top),
            static_cast<int>(kListRight - kListLeft) + 4,
            std::max(1, static_cast<int>(bottom - top))};
}

float listRight(const ListView& view)
{
    return listScrolls(view) ? kScrollBarX - kScrollBarGap : kListRight;
}

// With 24-pixel rows and groups starting at rows 0 and 2, the tops are 16, 42 and 92, and 118 is
// returned, including the gap after the last row.
float rowOffsets(int32_t tab, float rowHeight, std::vector<float>& tops)
{
    const int32_t n = tabRowCount(tab);
    tops.resize(static_cast<size_t>(n));
    float y = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (kSettingDefs[tabRowAt(tab, i)].group != nullptr) {
            y += kGroupSpace + (i > 0 ? kGroupExtraSpace : 0);
        }
        tops[i] = y;
        y += rowHeight + kRowGap;
    }
    return y;
}

void ensureRowVisible(Launcher& launcher)
{
    scrollIntoView(launcher.list, tabListLines(launcher));
}
