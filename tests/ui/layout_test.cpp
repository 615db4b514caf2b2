// The row list's layout: row offsets, the band per tab and task, and keeping
// the selected row inside it, on the real tab lists.
#include <gtest/gtest.h>

#include <vector>

#include "core/launcher.h"
#include "settings/catalogue.h"
#include "ui/layout.h"

namespace {

// Pins the row list's geometry to hand-worked numbers for the real tabs. Row offsets give the
// content height, the band gives the visible height, and their difference is the furthest the list
// can scroll. Keeping a row visible builds on both, so a changed row height, gap or heading moves
// expectations in several tables.
struct OffsetCase {
    int32_t tab;
    std::vector<float> tops;
    float contentHeight;
};

// Rows sit 2 apart and a group heading adds 24 more: on tab 1 the step is 26, but from 94 to 144
// it is 50. The content height includes the gap after the last row, 248 + 26 = 274.
TEST(RowOffsets, RealTabs)
{
    const OffsetCase cases[] = {
        {0, {0, 32, 64, 96}, 128}, {1, {16, 42, 68, 94, 144, 170, 196, 222, 248}, 274},
        {2, {16, 66}, 92},         {3, {16, 42, 68, 94, 144, 170, 220}, 246},
        {4, {16, 42}, 68},
    };
    for (const OffsetCase& c : cases) {
        std::vector<float> tops;
        const float rowHeight = c.tab == 0 ? 30 : 24;
        EXPECT_EQ(rowOffsets(c.tab, rowHeight, tops), c.contentHeight) << "tab " << c.tab;
        EXPECT_EQ(tops, c.tops) << "tab " << c.tab;
    }
}

struct VisibleCase {
    const char* what;
    int32_t tab;
    bool taskPanel; // the band ends at 330 instead of 356
    int32_t row;
    float scrollBefore;
    int32_t rowAfter;
    float scrollAfter;
    float maxScroll;
};

// During a task the band is 330 - 72 = 258 high, so tab 1 can scroll 274 - 258 = 16. Its last row
// ends at 248 + 24 = 272 and needs a scroll of only 14.
const VisibleCase kVisible[] = {
    {"Video fits while nothing runs", 1, false, 8, 0, 8, 0, 0},
    {"Video overflows by 16 during a task: last row scrolls in", 1, true, 8, 0, 8, 14, 16},
    {"a middle row already in view keeps the scroll", 1, true, 1, 16, 1, 16, 16},
    {"first row pulls its group heading into view", 1, true, 0, 16, 0, 0, 16},
    {"a group's first row wants its heading 16 above it", 1, true, 4, 16, 4, 16, 16},
    {"scroll beyond the limit is clamped", 1, true, 8, 100, 8, 16, 16},
    {"a row past the end is clamped to the last", 1, true, 20, 0, 8, 14, 16},
    {"a negative row is clamped to the first", 1, true, -3, 16, 0, 0, 16},
    {"Game tab rows fit in either band", 0, true, 2, 0, 2, 0, 0},
    {"Gameplay fits during a task", 3, true, 6, 0, 6, 0, 0},
};

TEST(EnsureRowVisible, RealTabLists)
{
    for (const VisibleCase& c : kVisible) {
        // A fresh launcher per case keeps one row's focus and scroll from leaking into the next.
        Launcher launcher;
        launcher.tab = c.tab;
        launcher.update.installing = c.taskPanel;
        launcher.list.focus = c.row;
        launcher.list.scroll = c.scrollBefore;
        ensureRowVisible(launcher);
        EXPECT_EQ(launcher.list.focus, c.rowAfter) << c.what;
        EXPECT_FLOAT_EQ(launcher.list.scroll, c.scrollAfter) << c.what;
        EXPECT_FLOAT_EQ(launcher.list.maxScroll, c.maxScroll) << c.what;
    }
}

TEST(RowArea, BandsPerTabAndTask)
{
    Launcher launcher;
    launcher.tab = 0;
    RowArea area = rowAreaFor(launcher);
    EXPECT_EQ(area.listTop, 180);
    EXPECT_EQ(area.listBottom, 356);
    EXPECT_EQ(area.rowHeight, 30);
    launcher.tab = 2;
    launcher.update.installing = true;
    area = rowAreaFor(launcher);
    EXPECT_EQ(area.listTop, 72);
    EXPECT_EQ(area.listBottom, 330);
    EXPECT_EQ(area.rowHeight, 24);
}

} // namespace
