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
    return {game ? kGameListTop : kTabListTop, bottom, game ? 30.0f : 24.0f};
}

bool canScroll(const Launcher& launcher)
{
    return launcher.maxScroll > kScrollsAbove;
}

SDL_Rect rowListClip(float top, float bottom)
{
    return {static_cast<int>(kListLeft) - 2, static_cast<int>(top),
            static_cast<int>(kListRight - kListLeft) + 4,
            std::max(1, static_cast<int>(bottom - top))};
}

float listRight(const Launcher& launcher)
{
    return canScroll(launcher) ? kScrollBarX - kScrollBarGap : kListRight;
}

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
    const int32_t n = tabRowCount(launcher.tab);
    if (n == 0) {
        launcher.row = 0;
        launcher.maxScroll = 0;
        return;
    }
    launcher.row = std::clamp(launcher.row, 0, n - 1);
    const RowArea area = rowAreaFor(launcher);
    std::vector<float> tops;
    const float contentHeight = rowOffsets(launcher.tab, area.rowHeight, tops);
    const float h = area.listBottom - area.listTop;
    launcher.maxScroll = std::max(0.0f, contentHeight - h);

    const float m = tops[launcher.row];
    const bool startsGroup = kSettingDefs[tabRowAt(launcher.tab, launcher.row)].group != nullptr;
    // Pull a group's first row down far enough that its heading shows too.
    const float wanted = startsGroup ? std::max(0.0f, m - kGroupSpace) : m;
    float scroll = launcher.scroll;
    if (scroll > wanted) {
        scroll = wanted;
    } else if (m + area.rowHeight > scroll + h) {
        scroll = m + area.rowHeight - h;
    }
    launcher.scroll = std::clamp(scroll, 0.0f, launcher.maxScroll);
}
