// The disc picker as painted: rows, focus, hover and places in the
// launcher's colours, the heading and Close button, the progress panel of a
// running build below it, odd file names kept on their line; and the texts
// it fits into its columns.
#include "screens/picker.h"
#include "screens/screens.h"
#include "ui/text_fit.h"

#include "ui_test_helpers.h"

namespace {

DiscEntry image(const std::string& name, uint64_t size)
{
    DiscEntry e;
    e.name = name;
    e.folder = "/discs";
    e.path = "/discs/" + name;
    e.size = size;
    return e;
}

struct PickerScreenTest : ScreenTest {
    void SetUp() override
    {
        ScreenTest::SetUp();
        DiscPicker& p = l.picker;
        p.open = true;
        p.places = {{"Game", "/game"}, {"Home", "/home/deck"}};
        p.found = {image("newest.iso", 4724464025), image("older.xiso", 700u << 20),
                   image("oldest.iso", 12)};
        p.foundDone = true;
    }
};

// Row i spans y 98 + 26 i to 122 + 26 i; probes sit above the text line.
constexpr float rowProbeY(int i)
{
    return 100.0f + 26.0f * static_cast<float>(i);
}
constexpr float kProbeX = 540; // between the folder column and the size

TEST_F(PickerScreenTest, RowsShowFocusAndHoverInTheLauncherColours)
{
    Frame f = readFrame(app);
    const Pixel focusFill = blendOver(kPanelBase, kAccent, 26);
    EXPECT_TRUE(pixelIs(f.get(), kProbeX, rowProbeY(0), focusFill));
    EXPECT_TRUE(pixelIs(f.get(), 152.5f, 110, blendOver(focusFill, kAccent, 80)));
    EXPECT_TRUE(pixelIs(f.get(), kProbeX, rowProbeY(1), kPanelBase));
    // Focused names are bright; others normal; sizes and folders muted.
    EXPECT_TRUE(anyPixelNear(f.get(), {160, 106, 80, 8}, px(kTextBright), 3));
    EXPECT_TRUE(anyPixelNear(f.get(), {160, 132, 80, 8}, px(kTextNormal), 3));
    EXPECT_TRUE(anyPixelNear(f.get(), {560, 106, 56, 8}, px(kTextMuted), 3));
    EXPECT_TRUE(anyPixelNear(f.get(), {464, 106, 56, 8}, px(kTextMuted), 3));

    l.picker.list.hover = 1;
    Frame hovered = readFrame(app);
    EXPECT_TRUE(
        pixelIs(hovered.get(), kProbeX, rowProbeY(1), blendOver(kPanelBase, kTextBright, 12)));
    EXPECT_TRUE(pixelIs(hovered.get(), kProbeX, rowProbeY(0), focusFill)) << "hover moves no focus";

    l.picker.list.focus = 2;
    l.picker.list.hover = 2;
    Frame both = readFrame(app);
    EXPECT_TRUE(pixelIs(both.get(), kProbeX, rowProbeY(2), focusFill)) << "focus outranks hover";
    EXPECT_TRUE(pixelIs(both.get(), kProbeX, rowProbeY(0), kPanelBase));
}

TEST_F(PickerScreenTest, HitAreasFollowTheRows)
{
    Frame f = readFrame(app);
    ASSERT_EQ(l.picker.list.rowRects.size(), 3u);
    EXPECT_FLOAT_EQ(l.picker.list.rowRects[1].y, 124);
    EXPECT_FLOAT_EQ(l.picker.list.rowRects[1].h, 24);
    EXPECT_FLOAT_EQ(l.picker.list.rowRects[1].x + l.picker.list.rowRects[1].w, 624);
    // The tab's own rows and reset button are hidden, so nothing can hit them.
    EXPECT_TRUE(l.list.rowRects.empty());
    EXPECT_EQ(l.hits.resetRect.w, 0);
}

TEST_F(PickerScreenTest, PlacesCloseAndHeading)
{
    Frame f = readFrame(app);
    // "Found" is selected (accent fill, dark label); "Game" is not.
    EXPECT_TRUE(pixelIs(f.get(), 154, 76, px(kAccent), 2));
    EXPECT_TRUE(anyPixelNear(f.get(), {160, 79, 40, 8}, px(kTextDark), 3));
    EXPECT_TRUE(pixelIs(f.get(), 214, 76, blendOver(kPanelBase, kTextBright, 12)));
    // Close, in the Reset Defaults style, right-aligned at 624.
    EXPECT_TRUE(pixelIs(f.get(), 570, 38, blendOver(kPanelBase, kTextBright, 14)));
    EXPECT_FLOAT_EQ(l.hits.pickerCloseRect.x + l.hits.pickerCloseRect.w, 624);
    EXPECT_TRUE(anyPixelNear(f.get(), {152, 34, 200, 16}, px(kTextBright), 3));
    // The header and the sidebar stay.
    EXPECT_TRUE(pixelIs(f.get(), 100, 5, kHeaderBase));
    EXPECT_TRUE(pixelIs(f.get(), 100, 42, blendOver(kSidebarBase, kAccent, 30)));

    l.picker.hoverPlace = 0;
    l.picker.hoverClose = true;
    Frame hovered = readFrame(app);
    EXPECT_TRUE(pixelIs(hovered.get(), 154, 76, px(kAccentLight), 2));
    EXPECT_TRUE(pixelIs(hovered.get(), 570, 38, blendOver(kPanelBase, kTextBright, 26)));
    l.picker.hoverPlace = 1;
    Frame other = readFrame(app);
    EXPECT_TRUE(pixelIs(other.get(), 214, 76, blendOver(kPanelBase, kTextBright, 26)));
}

TEST_F(PickerScreenTest, RunningBuildKeepsItsPanelBelowTheRows)
{
    for (int i = 0; i < 20; ++i) {
        l.picker.found.push_back(image("more" + std::to_string(i) + ".iso", 1));
    }
    l.picker.list.focus = 22;
    RunningBuild build(l);
    Frame f = readFrame(app);
    EXPECT_TRUE(pixelIs(f.get(), 300, 336, blendOver(kPanelBase, kAccent, 30)));
    EXPECT_GT(l.hits.cancelRect.w, 0) << "the build's Cancel button is there to click";
    // The focused last row ends at 330, where the list band ends.
    const SDL_FRect last = l.picker.list.rowRects[22];
    EXPECT_FLOAT_EQ(last.y + last.h, 330);
    EXPECT_TRUE(pixelIs(f.get(), kProbeX, 327, blendOver(kPanelBase, kAccent, 26)));
    EXPECT_TRUE(pixelIs(f.get(), kProbeX, 331, kPanelBase));
    // A scroll bar shows there is more above: its thumb at the bottom.
    const Pixel track = blendOver(kPanelBase, kTextBright, 22);
    EXPECT_TRUE(pixelIs(f.get(), 621, 320, blendOver(track, kAccent, 160)));
    EXPECT_TRUE(pixelIs(f.get(), 621, 100, track));
}

TEST_F(PickerScreenTest, OddNamesStayOnTheirLine)
{
    l.picker.found = {image("two\nlines \"quoted\" it's.iso", 1),
                      image(std::string("bad\xff\xfe") + std::string(80, 'x') + ".iso", 1)};
    l.picker.list.focus = 0;
    Frame f = readFrame(app);
    // Nothing is painted below the two rows or in the gaps beside them.
    for (float x = 156; x < 620; x += 4) {
        ASSERT_TRUE(pixelIs(f.get(), x, 123, kPanelBase)) << "gap under row 0";
        ASSERT_TRUE(pixelIs(f.get(), x, 160, kPanelBase)) << "below the rows";
    }
    // Both are drawn on their own text line, the long one ending before the
    // folder column.
    EXPECT_TRUE(anyPixelNear(f.get(), {160, 106, 200, 8}, px(kTextBright), 3));
    EXPECT_TRUE(anyPixelNear(f.get(), {160, 132, 200, 8}, px(kTextNormal), 3));
    EXPECT_FALSE(anyPixelNear(f.get(), {394, 130, 5, 10}, px(kTextNormal), 3));
}

TEST_F(PickerScreenTest, FooterShowsThePointedPathAndThePickerHint)
{
    l.statusMessage = {};
    EXPECT_EQ(footerDescriptionText(l), "/discs/newest.iso");
    l.picker.list.hover = 2;
    EXPECT_EQ(footerDescriptionText(l), "/discs/oldest.iso");
    l.statusMessage = plainMessage("No system file dialog. Choose the disc here");
    EXPECT_EQ(footerDescriptionText(l), l.statusMessage);
    Frame f = readFrame(app);
    // The keyboard hint "Q/E Place - Enter Open - Esc Back" starts at x 360.
    EXPECT_TRUE(anyPixelNear(f.get(), {360, 377, 16, 8}, px(kTextMuted), 3));
    EXPECT_TRUE(anyPixelNear(f.get(), {152, 371, 120, 20}, px(kAccent), 3));
}

TEST(PickerTexts, DisplayTextKeepsOneLineOfValidUtf8)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Disc 2 (Europe).iso", "Disc 2 (Europe).iso"},
        {"two\nlines\r.iso", "two?lines?.iso"},
        {"tab\there\x7f", "tab?here?"},
        {"caf\xc3\xa9.iso", "caf\xc3\xa9.iso"},
        {"bad\xff\xfe.iso", "bad??.iso"},
        {"\xc0\xaf overlong", "?? overlong"},
        {"cut \xe2\x82", "cut ??"},
        {"\xed\xa0\x80 surrogate", "??? surrogate"},
        {"\xf0\x9f\x92\xbf disc", "\xf0\x9f\x92\xbf disc"},
    };
    for (const auto& [name, shown] : cases) {
        EXPECT_EQ(displayText(name), shown) << name;
    }
}

TEST(PickerTexts, TailFitKeepsTheEndAndWholeCharacters)
{
    EXPECT_EQ(tailFit("short", 10), "short");
    EXPECT_EQ(tailFit("/home/deck/Downloads", 10), "...wnloads");
    // Counted in cells: the two bytes of the accented letter take one.
    EXPECT_EQ(tailFit("/x/caf\xc3\xa9s", 5), "...\xc3\xa9s");
    EXPECT_EQ(tailFit("/x/caf\xc3\xa9s", 6), "...f\xc3\xa9s");
    EXPECT_EQ(tailFit("abcdef", 2), "..");
}

TEST(PickerTexts, SizesInTheLargestWholeUnit)
{
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1 KiB"},
        {700u << 20, "700 MiB"},
        {4724464025u, "4.4 GiB"},
        {1ull << 40, "1024.0 GiB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(sizeText(bytes), text) << bytes;
    }
}

// The notes under the heading count what the bound that cut the walk
// counts: the images or lines it stopped at, which the README names as the
// limits, else the entries it looked at.
TEST(PickerTexts, LimitNotesCountWhatTheirBoundCounts)
{
    struct Case {
        const char* name;
        DiscSearchState state;
        const WalkLimits& limits;
        const char* note;
    };
    DiscSearchState fullFound;
    fullFound.ended = true;
    fullFound.report = {523, true, true, 500};
    DiscSearchState fullListing = fullFound;
    fullListing.report = {2400, true, true, 2000};
    DiscSearchState slow = fullFound;
    slow.report = {50001, true, false, 12};
    DiscSearchState stuck = slow;
    stuck.notAnswering = true;
    const Case cases[] = {
        {"found search full", fullFound, kFoundSearchLimits,
         "Stopped at 500 disc images: browse to look further"},
        {"listing full", fullListing, kFolderListingLimits,
         "Stopped at 2,000 lines: browse to look further"},
        {"entry or time bound", slow, kFoundSearchLimits,
         "Stopped after looking at 50,001 files: browse to look further"},
        {"a folder not answering", stuck, kFoundSearchLimits,
         "A folder is not answering: browse to look further"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pickerCutNote(c.state, c.limits), c.note);
    }
}

} // namespace
