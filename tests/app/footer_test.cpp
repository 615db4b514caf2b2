// The footer: which text it describes, where its lines sit, how wide they
// may run beside the hint, and the progress panel's text.
#include <algorithm>
#include <string>
#include <vector>

#include "pseudo_language.h"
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

// The footer's texts of the last frame: the hint's lines (ending at the
// list's right edge) and the description's (starting at its left edge).
struct FooterTexts {
    std::vector<Drawn> hint, description;
};

FooterTexts footerTexts(OffscreenLauncher& app)
{
    FooterTexts texts;
    for (const Drawn& d : drawnTexts(app)) {
        if (d.y < kFooterBar.y) {
            continue;
        }
        if (d.x == kListLeft) {
            texts.description.push_back(d);
        } else if (d.x + textWidth(d.text) == kListRight) {
            texts.hint.push_back(d);
        }
    }
    return texts;
}

TEST_F(ScreenTest, DescriptionWidthFollowsTheHintLength)
{
    // One word of 80 letters, too long for any room the footer has, is
    // shortened to end 8 pixels or more left of the hint, whose pad form
    // is wider than the keyboard's.
    l.statusMessage = shownAs(std::string(80, 'M'));
    float hintLeft[2] = {0, 0};
    for (const bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "pad" : "keyboard");
        l.usingGamepad = pad;
        const FooterTexts shown = footerTexts(app);
        ASSERT_FALSE(shown.hint.empty());
        ASSERT_FALSE(shown.description.empty());
        hintLeft[pad] = shown.hint[0].x;
        for (const Drawn& h : shown.hint) {
            hintLeft[pad] = std::min(hintLeft[pad], h.x);
        }
        for (const Drawn& d : shown.description) {
            EXPECT_LE(kListLeft + textWidth(d.text), hintLeft[pad] - 8) << d.text;
            EXPECT_GE(kListLeft + textWidth(d.text), hintLeft[pad] - 8 - 8 - 14) << d.text;
        }
    }
    EXPECT_LT(hintLeft[1], hintLeft[0]);
}

TEST_F(ScreenTest, TheHintTakesTwoLinesOnlyWhereThatMakesTheDescriptionWhole)
{
    struct Case {
        const char* name;
        size_t words; // of "word " each: 5 cells
        bool pad;
        size_t hintLines;
    };
    // Beside the one-line hint the three lines hold about 90 cells with
    // the keyboard's names, 80 with a pad's; beside the hint in two lines,
    // 120 or more. Longer than that, the hint stays as it is.
    const Case kCases[] = {
        {"fits beside the hint", 14, false, 1},
        {"keyboard, needs the room", 22, false, 2},
        {"pad, needs the room", 20, true, 2},
        {"longer than any room", 40, false, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string text;
        for (size_t i = 0; i < c.words; ++i) {
            text += i == 0 ? "word" : " word";
        }
        l.usingGamepad = c.pad;
        l.statusMessage = plainMessage(text);
        const FooterTexts shown = footerTexts(app);
        ASSERT_EQ(shown.hint.size(), c.hintLines);
        std::string joined;
        for (const Drawn& d : shown.description) {
            joined += (joined.empty() ? "" : " ") + d.text;
            EXPECT_LE(kListLeft + textWidth(d.text), shown.hint[0].x - 8) << d.text;
            if (c.hintLines == 2) {
                EXPECT_LE(kListLeft + textWidth(d.text), shown.hint[1].x - 8) << d.text;
            }
        }
        if (c.words < 40) {
            EXPECT_EQ(joined, text);
        }
        // The two lines stand inside the bar, one above the other.
        if (c.hintLines == 2) {
            EXPECT_LT(shown.hint[0].y, shown.hint[1].y);
            EXPECT_GE(shown.hint[0].y, kFooterBar.y + 2);
            EXPECT_LE(shown.hint[1].y + 8, kFooterBar.y + kFooterBar.h - 2);
        }
    }
}

// A description that the hint's two lines still leave too little room
// (the pseudo-language's 40% longer frame rate text beside its longer
// hint) takes the bar's two upper lines across its width, whole, and the
// hint its last line.
TEST_F(ScreenTest, AHintTooLongBesideADescriptionTakesTheBarsLastLine)
{
    setTranslationHook(pseudoTranslation);
    l.tab = 1;
    l.contentFocus = true;
    for (int32_t pos = 0; pos < tabRowCount(l.tab); ++pos) {
        if (tabRowAt(l.tab, pos) == frameRate) {
            l.list.focus = pos;
        }
    }
    ensureRowVisible(l);
    const FooterTexts shown = footerTexts(app);
    setTranslationHook(nullptr);
    ASSERT_EQ(shown.hint.size(), 1u);
    EXPECT_EQ(shown.hint[0].y, 389);
    ASSERT_EQ(shown.description.size(), 2u);
    EXPECT_EQ(shown.description[0].y, 365);
    EXPECT_EQ(shown.description[1].y, 377);
    EXPECT_EQ(shown.description[0].text + " " + shown.description[1].text,
              pseudo(kSettingDefs[frameRate].description));
    for (const Drawn& d : shown.description) {
        EXPECT_LE(kListLeft + textWidth(d.text), kListRight - 8) << d.text;
    }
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
