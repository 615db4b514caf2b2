// The footer: which text it describes, where its lines sit, how wide they
// may run beside the hint, and the progress panel's text.
#include <string>

#include "screens/log_viewer.h"
#include "screens/screens.h"
#include "screens/tabs.h"
#include "settings/catalogue.h"
#include "tasks/build.h"
#include "tasks/update.h"
#include "ui/footer.h"
#include "ui/hints.h"
#include "ui/layout.h"
#include "ui_test_helpers.h"

namespace {

struct DescriptionCase {
    const char* name;
    int32_t tab;
    int32_t row;
    int32_t hoverRow;
    bool contentFocus;
    const char* statusMessage;
    // Expected: a catalogue row's description, a tab's description, or one
    // of the task texts.
    enum { kRow, kTab, kDisc, kUpdate, kStatus } source;
    int32_t which;
};

const DescriptionCase kDescriptionCases[] = {
    {"status message wins", 1, 0, 2, true, "Defaults restored on Video", DescriptionCase::kStatus,
     0},
    {"focused row", 1, 3, -1, true, "", DescriptionCase::kRow, frameRate},
    {"hovered row beats selected row", 1, 0, 2, true, "", DescriptionCase::kRow, aspectRatio},
    {"hover out of range falls back to the row", 2, 1, 5, true, "", DescriptionCase::kRow,
     hitVoices},
    {"Disc 2 ISO row shows the disc status", 0, kDiscImagePos, -1, true, "", DescriptionCase::kDisc,
     0},
    {"Release Check row shows the update status", 4, 0, -1, true, "", DescriptionCase::kUpdate, 0},
    {"Check at Startup row shows its description", 4, 1, -1, true, "", DescriptionCase::kRow,
     checkAtStartup},
    {"tab list focused describes the tab", 1, 3, -1, false, "", DescriptionCase::kTab, 1},
    {"tab list focused, even when a row is hovered", 3, 0, 1, false, "", DescriptionCase::kTab, 3},
    {"tab list focused on Updates shows the update status", 4, 0, -1, false, "",
     DescriptionCase::kUpdate, 0},
};

TEST_F(ScreenTest, FooterDescribesByTheFirstRuleThatApplies)
{
    for (const DescriptionCase& c : kDescriptionCases) {
        SCOPED_TRACE(c.name);
        l.tab = c.tab;
        l.list.focus = c.row;
        l.list.hover = c.hoverRow;
        l.contentFocus = c.contentFocus;
        l.statusMessage = shownAs(c.statusMessage);
        std::string want;
        switch (c.source) {
        case DescriptionCase::kRow:
            want = kSettingDefs[c.which].description;
            break;
        case DescriptionCase::kTab:
            want = kTabDefs[c.which].description;
            break;
        case DescriptionCase::kDisc:
            want = discStatusText(l);
            break;
        case DescriptionCase::kUpdate:
            want = updateStatusText(l);
            break;
        case DescriptionCase::kStatus:
            want = c.statusMessage;
            break;
        }
        EXPECT_EQ(footerDescriptionText(l), want);
    }
}

// Rows of glyph pixels: one line at y 377, two lines at 371 and 383.
TEST_F(ScreenTest, OneLineSitsLevelWithTheHintTwoLinesAboveAndBelow)
{
    l.statusMessage = plainMessage("Short note");
    Frame one = readFrame(app);
    EXPECT_TRUE(anyPixelNear(one.get(), {152, 377, 80, 8}, px(kAccent), 2));
    EXPECT_FALSE(anyPixelNear(one.get(), {152, 364, 200, 12}, px(kAccent), 2));
    EXPECT_FALSE(anyPixelNear(one.get(), {152, 386, 200, 12}, px(kAccent), 2));

    l.statusMessage = {};
    l.contentFocus = false; // the Game tab's description needs two lines
    Frame two = readFrame(app);
    EXPECT_TRUE(anyPixelNear(two.get(), {152, 371, 200, 6}, px(kTextNormal), 2));
    EXPECT_TRUE(anyPixelNear(two.get(), {152, 383, 200, 8}, px(kTextNormal), 2));
    EXPECT_FALSE(anyPixelNear(two.get(), {152, 391, 200, 8}, px(kTextNormal), 2));
    EXPECT_FALSE(anyPixelNear(two.get(), {152, 371, 200, 20}, px(kAccent), 2));
}

TEST_F(ScreenTest, DescriptionWidthFollowsTheHintLength)
{
    // One word of 40 letters is cut at the line capacity: 31 columns beside
    // the keyboard hint (to x 400), 27 beside a controller hint (to x 368).
    l.statusMessage = shownAs(std::string(40, 'M'));
    Frame keyboard = readFrame(app);
    EXPECT_TRUE(anyPixelNear(keyboard.get(), {368, 371, 32, 8}, px(kAccent), 2));
    EXPECT_FALSE(anyPixelNear(keyboard.get(), {400, 371, 16, 8}, px(kAccent), 2));
    EXPECT_FALSE(anyPixelNear(keyboard.get(), {384, 377, 32, 8}, px(kTextMuted), 2));
    EXPECT_TRUE(anyPixelNear(keyboard.get(), {416, 377, 208, 8}, px(kTextMuted), 2));

    l.usingGamepad = true;
    Frame pad = readFrame(app);
    EXPECT_TRUE(anyPixelNear(pad.get(), {340, 371, 28, 8}, px(kAccent), 2));
    EXPECT_FALSE(anyPixelNear(pad.get(), {368, 371, 32, 8}, px(kAccent), 2));
    EXPECT_TRUE(anyPixelNear(pad.get(), {384, 377, 32, 8}, px(kTextMuted), 2));
}

TEST_F(ScreenTest, ProgressTextIsCutBesideTheCancelButton)
{
    // 60 letters: 41 fit beside the Log (L) and Cancel buttons (to x 488),
    // 57 without them (to x 616).
    l.build.progressLine = shownAs(std::string(60, 'M'));
    {
        RunningBuild build(l);
        Frame f = readFrame(app);
        EXPECT_EQ(l.hits.logRect.x, 494);
        EXPECT_EQ(l.hits.logRect.x + l.hits.logRect.w, 558) << "6 pixels left of Cancel";
        EXPECT_TRUE(anyPixelNear(f.get(), {480, 341, 8, 8}, px(kAccent), 2));
        EXPECT_FALSE(anyPixelNear(f.get(), {488, 341, 76, 8}, px(kAccent), 2));
    }
    l.update.installing = true;
    l.update.progressLine = shownAs(std::string(60, 'M'));
    Frame f = readFrame(app);
    EXPECT_TRUE(anyPixelNear(f.get(), {608, 341, 8, 8}, px(kAccent), 2));
    EXPECT_FALSE(anyPixelNear(f.get(), {616, 341, 8, 8}, px(kAccent), 2));
}

TEST_F(ScreenTest, ANearlyFullDiskEndsTheProgressLineWithAWarning)
{
    l.build.progressLine = shownAs(std::string(60, 'M'));
    RunningBuild build(l);
    l.build.diskAlmostFull = true;
    Frame f = readFrame(app);
    // "Disk almost full" (16 characters) ends where the text may run (x 488),
    // in the danger colour; the progress text gives way by 17.
    EXPECT_TRUE(anyPixelNear(f.get(), {360, 341, 128, 8}, px(kDangerLight), 2));
    EXPECT_FALSE(anyPixelNear(f.get(), {160, 341, 200, 8}, px(kDangerLight), 2));
    EXPECT_TRUE(anyPixelNear(f.get(), {344, 341, 8, 8}, px(kAccent), 2));
    EXPECT_FALSE(anyPixelNear(f.get(), {352, 341, 136, 8}, px(kAccent), 2));
    l.build.diskAlmostFull = false;
    f = readFrame(app);
    EXPECT_FALSE(anyPixelNear(f.get(), {360, 341, 128, 8}, px(kDangerLight), 2));
}

TEST_F(ScreenTest, TheLogButtonNamesTheKeyOfTheLastDevice)
{
    RunningBuild build(l);
    l.usingGamepad = false;
    EXPECT_EQ(logButtonLabel(l), "Log (L)");
    l.usingGamepad = true;
    EXPECT_EQ(logButtonLabel(l), "Log (Y)");
    {
        VirtualPad pad(0x054c, 0x05c4, "PS4 pad");
        app.frames(1);
        EXPECT_EQ(logButtonLabel(l), "Log (Tri)");
        readFrame(app);
        EXPECT_EQ(l.hits.logRect.w, textWidth("Log (Tri)") + 8);
        EXPECT_EQ(l.hits.logRect.x + l.hits.logRect.w, kCancelButton.x - 6);
    }
}

TEST_F(ScreenTest, EmptyProgressLineShowsWorking)
{
    l.build.progressLine = {};
    l.update.progressLine = {};
    l.update.installing = true;
    Frame f = readFrame(app);
    // "Working..." is 80 pixels from x 160.
    EXPECT_TRUE(anyPixelNear(f.get(), {160, 341, 80, 8}, px(kAccent), 2));
    EXPECT_FALSE(anyPixelNear(f.get(), {240, 341, 80, 8}, px(kAccent), 2));
}

} // namespace
