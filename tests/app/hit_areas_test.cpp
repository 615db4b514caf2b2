// The hit areas a frame leaves behind, as tables of the rectangles the
// layout fixes, on every tab, with and without a running build, scrolled
// and not; and clicks and hovers at those places through the event path.
#include <vector>

#include "settings/catalogue.h"
#include "ui_test_helpers.h"

namespace {

struct RowHits {
    SDL_FRect box;
    std::vector<SDL_FRect> chips;
};

// Each tab's rows as laid out with the list ending at x 624 and no scroll.
// Choice strips end 6 pixels before the list's right edge; switches sit 38
// pixels before it.
const std::vector<RowHits> kGameRows = {
    {{152, 180, 472, 30}, {{546, 186, 72, 18}}}, // Start Game: Launch
    {{152, 212, 472, 30}, {{522, 218, 96, 18}}}, // Disc 2 ISO: Choose ISO
    {{152, 244, 472, 30}, {{546, 250, 72, 18}}}, // Build Game: Build / Cancel
    // Language: one choice between two arrows, as wide as the widest choice
    {{152, 276, 472, 30}, {{428, 282, 18, 18}, {600, 282, 18, 18}}},
};

const std::vector<RowHits> kVideoRows = {
    {{152, 88, 472, 24},
     {{384, 91, 42, 18},
      {426, 91, 42, 18},
      {468, 91, 50, 18},
      {518, 91, 50, 18},
      {568, 91, 50, 18}}},
    {{152, 114, 472, 24}, {{364, 117, 74, 18}, {438, 117, 90, 18}, {528, 117, 90, 18}}},
    {{152, 140, 472, 24},
     {{408, 143, 34, 18},
      {442, 143, 42, 18},
      {484, 143, 50, 18},
      {534, 143, 42, 18},
      {576, 143, 42, 18}}},
    {{152, 166, 472, 24},
     {{362, 169, 58, 18}, {420, 169, 66, 18}, {486, 169, 66, 18}, {552, 169, 66, 18}}},
    {{152, 216, 472, 24},
     {{482, 219, 34, 18}, {516, 219, 34, 18}, {550, 219, 34, 18}, {584, 219, 34, 18}}},
    {{152, 242, 472, 24}, {{586, 247, 32, 14}}},
    {{152, 268, 472, 24},
     {{450, 271, 34, 18}, {484, 271, 34, 18}, {518, 271, 58, 18}, {576, 271, 42, 18}}},
    {{152, 294, 472, 24}, {{586, 299, 32, 14}}},
    {{152, 320, 472, 24}, {{462, 323, 74, 18}, {536, 323, 82, 18}}},
};

const std::vector<RowHits> kAudioRows = {
    {{152, 88, 472, 24}, {{526, 91, 58, 18}, {584, 91, 34, 18}}},
    {{152, 138, 472, 24},
     {{434, 141, 34, 18}, {468, 141, 50, 18}, {518, 141, 58, 18}, {576, 141, 42, 18}}},
};

const std::vector<RowHits> kGameplayRows = {
    {{152, 88, 472, 24}, {{534, 91, 42, 18}, {576, 91, 42, 18}}},
    {{152, 114, 472, 24}, {{486, 117, 90, 18}, {576, 117, 42, 18}}},
    {{152, 140, 472, 24}, {{494, 143, 66, 18}, {560, 143, 58, 18}}},
    {{152, 166, 472, 24}, {{534, 169, 42, 18}, {576, 169, 42, 18}}},
    {{152, 216, 472, 24}, {{586, 221, 32, 14}}},
    {{152, 242, 472, 24}, {{516, 245, 34, 18}, {550, 245, 34, 18}, {584, 245, 34, 18}}},
    {{152, 292, 472, 24},
     {{482, 295, 34, 18}, {516, 295, 34, 18}, {550, 295, 34, 18}, {584, 295, 34, 18}}},
};

const std::vector<RowHits> kUpdatesRows = {
    {{152, 88, 472, 24}, {{546, 91, 72, 18}}},
    {{152, 114, 472, 24}, {{586, 119, 32, 14}}},
};

constexpr SDL_FRect kNoRect{0, 0, 0, 0};
constexpr SDL_FRect kResetRect{496, 36, 128, 20};
constexpr SDL_FRect kCancelRect{564, 337, 56, 16};

struct HitCase {
    const char* name;
    int32_t tab;
    bool build;
    int32_t row;       // selected row
    float startScroll; // scroll before the frame, as the wheel leaves it
    float shift;       // the list's right edge moves left by this much
    float scroll;      // scroll after the frame
    const std::vector<RowHits>* rows;
    SDL_FRect reset;
};

const HitCase kHitCases[] = {
    {"Game", 0, false, 0, 0, 0, 0, &kGameRows, kNoRect},
    {"Game, building", 0, true, 0, 0, 0, 0, &kGameRows, kNoRect},
    {"Video", 1, false, 0, 0, 0, 0, &kVideoRows, kResetRect},
    {"Video, last row, wheel turned", 1, false, 8, 36, 0, 0, &kVideoRows, kResetRect},
    {"Video, building", 1, true, 0, 0, 10, 0, &kVideoRows, kResetRect},
    // The last row is in view once the list has moved by 14.
    {"Video, building, last row", 1, true, 8, 0, 10, 14, &kVideoRows, kResetRect},
    {"Video, building, scrolled to the end", 1, true, 8, 16, 10, 16, &kVideoRows, kResetRect},
    // The first row must stay in view: the wheel's scroll is taken back.
    {"Video, building, wheel on first row", 1, true, 0, 16, 10, 0, &kVideoRows, kResetRect},
    {"Audio", 2, false, 0, 0, 0, 0, &kAudioRows, kResetRect},
    {"Audio, building", 2, true, 1, 0, 0, 0, &kAudioRows, kResetRect},
    {"Gameplay", 3, false, 6, 0, 0, 0, &kGameplayRows, kResetRect},
    {"Gameplay, building", 3, true, 6, 0, 0, 0, &kGameplayRows, kResetRect},
    {"Updates", 4, false, 0, 0, 0, 0, &kUpdatesRows, kResetRect},
    {"Updates, building", 4, true, 1, 0, 0, 0, &kUpdatesRows, kResetRect},
};

::testing::AssertionResult sameRect(const SDL_FRect& got, const SDL_FRect& want)
{
    if (got.x == want.x && got.y == want.y && got.w == want.w && got.h == want.h) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "got {" << got.x << ", " << got.y << ", " << got.w << ", " << got.h << "} want {"
           << want.x << ", " << want.y << ", " << want.w << ", " << want.h << "}";
}

SDL_FRect moved(SDL_FRect r, float dx, float dy, bool widen)
{
    r.x += widen ? 0 : dx;
    r.w += widen ? dx : 0;
    r.y += dy;
    return r;
}

void expectSidebarHits(const Launcher& l)
{
    for (int i = 0; i < kTabCount; ++i) {
        EXPECT_TRUE(sameRect(l.hits.tabRects[i], {8, 38.0f + 30.0f * i, 120, 26})) << "tab " << i;
    }
    EXPECT_TRUE(sameRect(l.hits.primaryRect, {8, 332, 120, 30}));
    EXPECT_TRUE(sameRect(l.hits.discordRect, {8, 368, 120, 22}));
}

void expectRowHits(const Launcher& l, const HitCase& c)
{
    const std::vector<RowHits>& rows = *c.rows;
    ASSERT_EQ(l.list.rowRects.size(), rows.size());
    ASSERT_EQ(l.hits.chipRects.size(), rows.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE("row " + std::to_string(k));
        EXPECT_TRUE(sameRect(l.list.rowRects[k], moved(rows[k].box, -c.shift, -c.scroll, true)));
        ASSERT_EQ(l.hits.chipRects[k].size(), rows[k].chips.size());
        for (size_t i = 0; i < rows[k].chips.size(); ++i) {
            EXPECT_TRUE(sameRect(l.hits.chipRects[k][i],
                                 moved(rows[k].chips[i], -c.shift, -c.scroll, false)))
                << "chip " << i;
        }
    }
}

TEST_F(ScreenTest, HitAreasOnEveryTab)
{
    for (const HitCase& c : kHitCases) {
        SCOPED_TRACE(c.name);
        l.tab = c.tab;
        l.list.focus = c.row;
        l.list.scroll = c.startScroll;
        {
            std::unique_ptr<RunningBuild> build;
            if (c.build) {
                build = std::make_unique<RunningBuild>(l);
            }
            Frame f = readFrame(app);
        }
        // The frame as painted with or without the build.
        EXPECT_EQ(l.list.scroll, c.scroll);
        expectSidebarHits(l);
        EXPECT_TRUE(sameRect(l.hits.resetRect, c.reset));
        EXPECT_TRUE(sameRect(l.hits.cancelRect, c.build ? kCancelRect : kNoRect));
        expectRowHits(l, c);
    }
}

TEST_F(ScreenTest, HitAreasVanishWhenTheirButtonsAreNotPainted)
{
    l.tab = 1;
    {
        RunningBuild build(l);
        Frame f = readFrame(app);
        EXPECT_TRUE(sameRect(l.hits.cancelRect, kCancelRect));
        EXPECT_TRUE(sameRect(l.hits.resetRect, kResetRect));
    }
    Frame idle = readFrame(app);
    EXPECT_TRUE(sameRect(l.hits.cancelRect, kNoRect));
    l.update.installing = true;
    Frame installing = readFrame(app);
    EXPECT_TRUE(sameRect(l.hits.cancelRect, kNoRect));
    l.update.installing = false;
    l.tab = 0;
    Frame game = readFrame(app);
    EXPECT_TRUE(sameRect(l.hits.resetRect, kNoRect));
    // Rows of the previous tab do not linger.
    EXPECT_EQ(l.list.rowRects.size(), 4u);
}

TEST_F(ScreenTest, ConfirmingResetButtonKeepsItsRectangle)
{
    FakeClock clock;
    l.tab = 1;
    l.resetConfirm.tab = 1;
    l.resetConfirm.until = FakeClock::now + 1000;
    Frame f = readFrame(app);
    EXPECT_TRUE(sameRect(l.hits.resetRect, kResetRect));
}

// While a press of Build Game has been refused for too little free space,
// its button asks for the second press, wider for the longer label, and
// goes back to "Build" once the four seconds are over.
TEST_F(ScreenTest, BuildButtonAsksToBuildAnywayWhileLowSpaceIsConfirming)
{
    FakeClock clock;
    l.tab = 0;
    l.buildConfirm = {ConfirmKind::lowSpace, FakeClock::now + 1000, -1,
                      plainMessage("Only 1.0 GB free")};
    {
        Frame f = readFrame(app);
        ASSERT_EQ(l.hits.chipRects.size(), 4u);
        EXPECT_TRUE(sameRect(l.hits.chipRects[2][0], {498, 250, 120, 18})); // "Build Anyway?"
    }
    clock.advance(1000);
    Frame after = readFrame(app);
    EXPECT_TRUE(sameRect(l.hits.chipRects[2][0], kGameRows[2].chips[0])); // "Build" again
}

struct ChipClick {
    int32_t tab;
    int32_t pos;
    int32_t row;
    int32_t chip;
};

TEST_F(ScreenTest, ClickAtChipCentreSelectsThatChip)
{
    const ChipClick clicks[] = {
        {1, 0, resolution, 2}, {1, 2, aspectRatio, 4},    {1, 8, lighting, 1},
        {2, 1, hitVoices, 0},  {3, 6, keyboardPlayer, 3},
    };
    for (const ChipClick& c : clicks) {
        SCOPED_TRACE(kSettingDefs[c.row].label);
        l.tab = c.tab;
        l.list.focus = 0;
        app.frames(1);
        ASSERT_GT(l.hits.chipRects.size(), static_cast<size_t>(c.pos));
        const SDL_FRect chip = l.hits.chipRects[c.pos][c.chip];
        app.pushClick(chip.x + chip.w / 2, chip.y + chip.h / 2);
        app.frames(1);
        EXPECT_EQ(l.choices[c.row], c.chip);
        EXPECT_EQ(l.list.focus, c.pos);
    }
}

TEST_F(ScreenTest, HoverAtChipPaintsThatChipHovered)
{
    // Display Mode's first chip, Windowed, at 364, 117: hovering it paints
    // the faint inner fill that only a hovered, not current, chip gets.
    l.tab = 1;
    app.frames(1);
    app.pushMotion(380, 126);
    app.frames(1);
    EXPECT_EQ(l.list.hover, 1);
    EXPECT_EQ(l.hoverChip, 0);
    Frame f = readFrame(app);
    // Hovering a row also selects it, so the row wears the focus fill.
    const Pixel strip = blendOver(blendOver(kPanelBase, kAccent, 26), kTextBright, 12);
    EXPECT_TRUE(pixelIs(f.get(), 367, 132, blendOver(strip, kTextBright, 26)));
}

} // namespace
