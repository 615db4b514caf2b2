// Colours read back from painted frames at the positions the layout fixes.
// Probes sit inside areas, away from glyphs and edges; expected colours are
// the blends of the painted layers over the surfaces below.
#include "ui_test_helpers.h"

namespace {

// The selected tab's fill while the rows hold the focus: alpha 30 of 255, so about 12% accent over
// the sidebar. With the tab list focused the fill is stronger, so this value fits only tests that
// leave the focus in the rows.
const Pixel kTabZeroSelected = blendOver(kSidebarBase, kAccent, 30);

TEST_F(ScreenTest, SurfacesWithoutBackgroundShowOverClearColour)
{
    Frame f = readFrame(app);
    EXPECT_TRUE(pixelIs(f.get(), 100, 5, kHeaderBase));
    EXPECT_TRUE(pixelIs(f.get(), 60, 300, kSidebarBase));
    EXPECT_TRUE(pixelIs(f.get(), 400, 176, kPanelBase));
    EXPECT_TRUE(pixelIs(f.get(), 300, 395, kFooterBase));
    // The lines at x 136 and y 26 are expected over kPanelBase, not over the sidebar or header
    // colour, so a change in which surface lies under them fails here.
    EXPECT_TRUE(pixelIs(f.get(), 136, 200, blendOver(kPanelBase, kTextBright, 22)));
    EXPECT_TRUE(pixelIs(f.get(), 300, 26, blendOver(kPanelBase, kTextBright, 22)));
}

// An empty latestVersion stands for no known update.
struct HeaderCase {
    const char* name;
    bool built;
    const char* latestVersion;
    Rgb square;
};

TEST_F(ScreenTest, HeaderSquareFollowsBuildAndUpdateState)
{
    // Not built gives the accent colour with or without an update, so the pair that matters is the
    // two built cases: an available update takes the square from kReady back to kAccent.
    const HeaderCase cases[] = {
        {"not built", false, "", kAccent},
        {"built", true, "", kReady},
        {"update available, built", true, "1.2.0", kAccent},
        {"update available, not built", false, "1.2.0", kAccent},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one launcher, so both fields are set each time; otherwise a case would
        // inherit the state of the one before it.
        l.gameBuilt = c.built;
        l.update.latestVersion = c.latestVersion;
        Frame f = readFrame(app);
        EXPECT_TRUE(pixelIs(f.get(), 219, 13, px(c.square), 2));
        // The status text starts at x 226 in the muted colour.
        EXPECT_TRUE(anyPixelNear(f.get(), {226, 9, 16, 8}, px(kTextMuted), 2));
    }
}

TEST_F(ScreenTest, UpdateMarkSitsOnUpdatesTabWhateverTabIsSelected)
{
    Frame before = readFrame(app);
    // Tabs are 30 pixels apart. The marker of tab 0 is at y 50, so that of tab 4, Updates, is at
    // 50 + 4 * 30 = 170. Tab 0 stays selected here, which leaves the place empty until an update
    // is known.
    EXPECT_TRUE(pixelIs(before.get(), 117, 170, kSidebarBase));
    l.update.latestVersion = "1.2.0";
    Frame after = readFrame(app);
    EXPECT_TRUE(pixelIs(after.get(), 117, 170, px(kAccent), 2));
    // The selected tab's marker too.
    EXPECT_TRUE(pixelIs(after.get(), 117, 50, px(kAccent), 2));
}

TEST_F(ScreenTest, SelectedTabFillAndOutlineFollowFocusZone)
{
    struct Case {
        bool contentFocus;
        int fill;
        int outline;
    };
    // The selected tab is quiet while the rows have the focus and strong while the tab list has
    // it.
    for (const Case c : {Case{true, 30, 90}, Case{false, 58, 230}}) {
        SCOPED_TRACE(c.contentFocus ? "rows focused" : "tab list focused");
        l.contentFocus = c.contentFocus;
        Frame f = readFrame(app);
        const Pixel fill = blendOver(kSidebarBase, kAccent, c.fill);
        EXPECT_TRUE(pixelIs(f.get(), 100, 42, fill));
        // The outline is blended over the fill, not over the bare sidebar, so the expected colour
        // is built in two steps. x 8.5 is the middle of the one-pixel column that starts at 8.
        EXPECT_TRUE(pixelIs(f.get(), 8.5f, 58, blendOver(fill, kAccent, c.outline)));
        // The next tab has no fill.
        EXPECT_TRUE(pixelIs(f.get(), 100, 72, kSidebarBase));
    }
}

TEST_F(ScreenTest, HoveredTabIsFaintAndSelectedTabIgnoresHover)
{
    l.hoverTab = 2;
    Frame f = readFrame(app);
    // y 102 is tab 2: 42 for tab 0 plus 2 * 30.
    EXPECT_TRUE(pixelIs(f.get(), 100, 102, blendOver(kSidebarBase, kTextBright, 16)));
    // Hovering the selected tab must change nothing there, and tab 2 must lose its faint fill, as
    // one field holds the hovered tab.
    l.hoverTab = 0;
    Frame g = readFrame(app);
    EXPECT_TRUE(pixelIs(g.get(), 100, 42, kTabZeroSelected));
    EXPECT_TRUE(pixelIs(g.get(), 100, 102, kSidebarBase));
}

// The steps build on each other in one launcher: the disc path set for the second frame stays set,
// so the later inactive frames come from the running task and not from a missing disc.
TEST_F(ScreenTest, PrimaryButtonActiveAndInactive)
{
    const Pixel inactive = blendOver(kSidebarBase, kTextBright, 16);
    // No disc chosen: inactive, a bright label.
    Frame none = readFrame(app);
    EXPECT_TRUE(pixelIs(none.get(), 12, 336, inactive));
    EXPECT_TRUE(pixelIs(none.get(), 8.5f, 340, blendOver(inactive, kTextBright, 42)));
    EXPECT_TRUE(anyPixelNear(none.get(), {28, 343, 80, 8}, px(kTextBright), 3));

    l.isoPath = "/discs/disc2.iso";
    Frame chosen = readFrame(app);
    EXPECT_TRUE(pixelIs(chosen.get(), 12, 336, px(kAccent), 2));
    // An active button shows the same accent at its edge as inside, unlike the inactive one, whose
    // edge is brighter than its fill.
    EXPECT_TRUE(pixelIs(chosen.get(), 8.5f, 340, px(kAccent), 2));
    EXPECT_TRUE(anyPixelNear(chosen.get(), {28, 343, 80, 8}, px(kTextDark), 3));

    l.hoverPrimary = true;
    Frame hovered = readFrame(app);
    EXPECT_TRUE(pixelIs(hovered.get(), 12, 336, px(kAccentLight), 2));

    // The hover is cleared first, so that the frames below show the plain active and inactive
    // fills.
    l.hoverPrimary = false;
    {
        // The braces end the helper's life before the install and play states are painted.
        RunningBuild build(l);
        Frame working = readFrame(app);
        EXPECT_TRUE(pixelIs(working.get(), 12, 336, inactive));
    }

    // Built with an install running: inactive, still labelled for playing.
    l.gameBuilt = true;
    l.update.installing = true;
    Frame installing = readFrame(app);
    EXPECT_TRUE(pixelIs(installing.get(), 12, 336, inactive));
    // Only this flag changes between the two frames, which shows that the install alone held the
    // button back.
    l.update.installing = false;
    Frame playable = readFrame(app);
    EXPECT_TRUE(pixelIs(playable.get(), 12, 336, px(kAccent), 2));
}

TEST_F(ScreenTest, PrimaryLabelShortensAfterControllerInput)
{
    // "PLAY (F5)" spans x 32 to 104, "PLAY" only 52 to 84.
    l.gameBuilt = true;
    Frame keyboard = readFrame(app);
    // Both labels are centred on x 68 at 8 pixels a character: nine characters take 72 pixels,
    // four take 32. The box from 32 to 50 therefore holds glyphs of the long label only, as the
    // short one starts at 52.
    EXPECT_TRUE(anyPixelNear(keyboard.get(), {32, 343, 18, 8}, px(kTextDark), 3));
    l.usingGamepad = true;
    Frame pad = readFrame(app);
    EXPECT_FALSE(anyPixelNear(pad.get(), {32, 343, 18, 8}, px(kTextDark), 3));
    EXPECT_TRUE(anyPixelNear(pad.get(), {52, 343, 32, 8}, px(kTextDark), 3));
}

TEST_F(ScreenTest, JoinDiscordHoverFill)
{
    Frame plain = readFrame(app);
    EXPECT_TRUE(pixelIs(plain.get(), 120, 372, kSidebarBase));
    l.hoverDiscord = true;
    Frame hovered = readFrame(app);
    EXPECT_TRUE(pixelIs(hovered.get(), 120, 372, blendOver(kSidebarBase, kInvite, 52)));
}

// Video tab rows without a task: y 88 (Resolution), 114 (Display Mode),
// 242 (SMAA, on by default), 294 (Ambient Occlusion, off by default).
struct VideoTab : ScreenTest {
    // The base set-up runs before the fields are changed, so nothing it does can undo the tab and
    // focus chosen here.
    void SetUp() override
    {
        ScreenTest::SetUp();
        l.tab = 1;
        l.list.focus = 0;
        l.contentFocus = true;
    }
};

TEST_F(VideoTab, FocusedAndHoveredRows)
{
    l.list.hover = 1;
    Frame f = readFrame(app);
    const Pixel focused = blendOver(kPanelBase, kAccent, 26);
    // The probes lie 3 pixels below the top of three successive rows, which are 26 apart: 88, 114
    // and 140. The middle one is hovered while the first keeps the focus, so both fills show in
    // one frame.
    EXPECT_TRUE(pixelIs(f.get(), 300, 91, focused));
    EXPECT_TRUE(pixelIs(f.get(), 300, 88.5f, blendOver(focused, kAccent, 80)));
    EXPECT_TRUE(pixelIs(f.get(), 300, 117, blendOver(kPanelBase, kTextBright, 12)));
    // An idle row: no fill at all.
    EXPECT_TRUE(pixelIs(f.get(), 300, 143, kPanelBase));
}

TEST_F(VideoTab, SwitchOnAndOff)
{
    // Each body probe stands in the column that the knob takes in the other state: x 590 for a
    // knob at 588, x 610 for one at 606.
    Frame f = readFrame(app);
    // SMAA on: accent body, dark knob at x 606.
    EXPECT_TRUE(pixelIs(f.get(), 590, 250, px(kAccent), 2));
    EXPECT_TRUE(pixelIs(f.get(), 610, 254, px(kTextDark), 2));
    // Ambient Occlusion off: faint body, bright knob at x 588.
    EXPECT_TRUE(pixelIs(f.get(), 610, 306, blendOver(kPanelBase, kTextBright, 22)));
    EXPECT_TRUE(pixelIs(f.get(), 593, 304, px(kTextBright), 2));
    // "On" in accent and "Off" in muted, right-aligned 8 pixels before.
    EXPECT_TRUE(anyPixelNear(f.get(), {562, 250, 16, 8}, px(kAccent), 2));
    // Both words end at x 578, 8 pixels before the switch at 586: "On" is 16 wide from 562, "Off"
    // is 24 wide from 554.
    EXPECT_TRUE(anyPixelNear(f.get(), {554, 302, 24, 8}, px(kTextMuted), 2));
}

TEST_F(VideoTab, CurrentChipAndHoveredChips)
{
    // Display Mode: chips Windowed at 364 (74 wide), Borderless at 438 (90
    // wide, current), Fullscreen at 528; inner fills from y 118 to 134.
    const Pixel strip = blendOver(kPanelBase, kTextBright, 12);
    // A chip is as wide as its label at 8 pixels a letter plus 10: Windowed 8 * 8 + 10 = 74,
    // Borderless 10 * 8 + 10 = 90. So x 400 falls in the first chip and 480 in the second; y 132
    // is near the bottom of the fill, clear of the letters.
    Frame idle = readFrame(app);
    EXPECT_TRUE(pixelIs(idle.get(), 480, 132, px(kAccent), 2));
    EXPECT_TRUE(pixelIs(idle.get(), 400, 132, strip));

    // Focus on the row is enough to lighten the current chip, with no pointer on it.
    l.list.focus = 1;
    Frame focused = readFrame(app);
    EXPECT_TRUE(pixelIs(focused.get(), 480, 132, px(kAccentLight), 2));

    l.list.focus = 0;
    l.list.hover = 1;
    l.hoverChip = 0;
    Frame otherHovered = readFrame(app);
    // Three layers lie over the panel here: the hovered row's fill, the strip's fill, and then the
    // hovered chip's own at alpha 26. The strip differs from the idle one because the row beneath
    // it is now lit.
    const Pixel hoveredStrip = blendOver(blendOver(kPanelBase, kTextBright, 12), kTextBright, 12);
    EXPECT_TRUE(pixelIs(otherHovered.get(), 400, 132, blendOver(hoveredStrip, kTextBright, 26)));
    EXPECT_TRUE(pixelIs(otherHovered.get(), 480, 132, px(kAccent), 2));

    l.hoverChip = 1;
    Frame currentHovered = readFrame(app);
    EXPECT_TRUE(pixelIs(currentHovered.get(), 480, 132, px(kAccentLight), 2));
    EXPECT_TRUE(pixelIs(currentHovered.get(), 400, 132, hoveredStrip));
}

TEST_F(VideoTab, ResetButtonStatesAndConfirmationTimeout)
{
    // Time stands still unless the test advances it, so slow frame painting cannot run the
    // confirmation out early.
    FakeClock clock;
    Frame idle = readFrame(app);
    EXPECT_TRUE(pixelIs(idle.get(), 500, 40, blendOver(kPanelBase, kTextBright, 14)));
    l.hoverReset = true;
    Frame hovered = readFrame(app);
    EXPECT_TRUE(pixelIs(hovered.get(), 500, 40, blendOver(kPanelBase, kTextBright, 26)));
    l.hoverReset = false;
    // The confirmation is set by hand, not by a press, so this covers its painting alone. Its tab
    // matches the one shown.
    l.resetConfirm.tab = 1;
    l.resetConfirm.until = FakeClock::now + 4000;
    Frame confirming = readFrame(app);
    EXPECT_TRUE(pixelIs(confirming.get(), 500, 40, blendOver(kPanelBase, kAccent, 56)));
    EXPECT_TRUE(anyPixelNear(confirming.get(), {504, 42, 112, 8}, px(kAccent), 2));
    // This lands exactly on `until`, so the limit itself already counts as expired: the
    // confirmation lasts only while the time is below it.
    clock.advance(4000);
    Frame expired = readFrame(app);
    EXPECT_TRUE(pixelIs(expired.get(), 500, 40, blendOver(kPanelBase, kTextBright, 14)));
    EXPECT_FALSE(anyPixelNear(expired.get(), {504, 42, 112, 8}, px(kAccent), 2));
}

TEST_F(VideoTab, ScrollBarOnlyWhenListOverflows)
{
    Frame idle = readFrame(app);
    EXPECT_TRUE(pixelIs(idle.get(), 621, 200, kPanelBase));
    // A running build brings up the progress panel, and the list left above it no longer holds the
    // Video rows, so the bar appears.
    RunningBuild build(l);
    Frame building = readFrame(app);
    const Pixel track = blendOver(kPanelBase, kTextBright, 22);
    // The thumb is painted over the track, and y 200 lies within the thumb.
    EXPECT_TRUE(pixelIs(building.get(), 621, 200, blendOver(track, kAccent, 160)));
}

TEST_F(ScreenTest, CancelButtonsAreRedDuringBuild)
{
    l.tab = 0;
    RunningBuild build(l);
    Frame f = readFrame(app);
    // Progress panel Cancel at 564, 337.
    EXPECT_TRUE(pixelIs(f.get(), 566, 339, px(kDanger), 2));
    // The Build Game row's button (y 244, button 546, 250, 72, 18).
    EXPECT_TRUE(pixelIs(f.get(), 549, 253, px(kDanger), 2));
    EXPECT_TRUE(pixelIs(f.get(), 160, 338, blendOver(kPanelBase, kAccent, 30)));
    // The two buttons light up by separate state: the panel's by hoverCancel, the row's by the
    // hovered row, where 2 is Build Game.
    l.hoverCancel = true;
    l.list.hover = 2;
    Frame hovered = readFrame(app);
    EXPECT_TRUE(pixelIs(hovered.get(), 566, 339, px(kDangerLight), 2));
    EXPECT_TRUE(pixelIs(hovered.get(), 549, 253, px(kDangerLight), 2));
}

TEST_F(ScreenTest, InstallPanelHasNoCancelButton)
{
    l.update.installing = true;
    Frame f = readFrame(app);
    const Pixel panel = blendOver(kPanelBase, kAccent, 30);
    EXPECT_TRUE(pixelIs(f.get(), 160, 338, panel));
    // This is the spot where a build's Cancel button is painted; an install must show bare panel
    // there.
    EXPECT_TRUE(pixelIs(f.get(), 566, 339, panel));
}

// A plain white background picture makes the banner's layers measurable.
struct WithBackground : ::testing::Test {
    // The directory is declared before the launcher, so it is destroyed after it and outlives the
    // launcher's use of its files.
    TempDir root;
    OffscreenLauncher app;
    void SetUp() override
    {
        SDL_Surface* white = SDL_CreateSurface(64, 64, SDL_PIXELFORMAT_RGBA32);
        ASSERT_NE(white, nullptr);
        SDL_FillSurfaceRect(white, nullptr, SDL_MapSurfaceRGBA(white, 255, 255, 255, 255));
        // The picture must be in place before start, and its folder before the save, since
        // SDL_SavePNG creates no directories.
        makeDirs(root.path + "/private");
        ASSERT_TRUE(SDL_SavePNG(white, (root.path + "/private/launcher-background.png").c_str()));
        SDL_DestroySurface(white);
        ASSERT_TRUE(app.start(root.path));
        // Without this check a picture that failed to load would show up only as puzzling colour
        // mismatches in the tests.
        ASSERT_NE(app.launcher.background, nullptr);
        app.frames(1);
    }
};

TEST_F(WithBackground, SurfacesLieOverThePicture)
{
    Frame f = readFrame(app);
    const Pixel white{255, 255, 255};
    // At alpha 228 the white still adds 27 of 255, so the red channel comes to about 16 * 228 /
    // 255 + 27 = 41. The sidebar at 248 lets only 7 through.
    EXPECT_TRUE(pixelIs(f.get(), 400, 176, blendOver(white, 16, 13, 12, 228)));
    EXPECT_TRUE(pixelIs(f.get(), 60, 300, blendOver(white, 18, 15, 14, 248)));
}

TEST_F(WithBackground, BannerShadeDarkensDownwards)
{
    // The ramp is not linear: halfway between y 34 and 166 a straight one would have alpha (24 +
    // 234) / 2 = 129, where 83 is expected, so the middle probe pins the curve.
    Frame f = readFrame(app);
    const Pixel white{255, 255, 255};
    const Rgb shade{14, 11, 10};
    // Strips of 2 pixels: alpha 24 at y 34, 83 at y 100, 234 at y 166.
    EXPECT_TRUE(pixelIs(f.get(), 160, 35, blendOver(white, shade, 24), 4));
    EXPECT_TRUE(pixelIs(f.get(), 300, 101, blendOver(white, shade, 83), 4));
    EXPECT_TRUE(pixelIs(f.get(), 600, 166.5f, blendOver(white, shade, 234), 4));
    // Outline of the banner's bottom edge.
    EXPECT_TRUE(
        pixelIs(f.get(), 300, 167.5f, blendOver(blendOver(white, shade, 234), kTextBright, 34), 4));
}

TEST_F(ScreenTest, BannerLetteringShowsInsideTheClip)
{
    Frame f = readFrame(app);
    // The scaled words must survive the banner's clip.
    EXPECT_TRUE(anyPixelNear(f.get(), {586, 44, 24, 24}, px(kTitleText), 2));
    // One pixel of the right colour in a box is enough, so these checks tell that lettering is
    // drawn in each place, not that its shape is right.
    EXPECT_TRUE(anyPixelNear(f.get(), {422, 52, 156, 12}, px(kTitleText), 2));
    EXPECT_TRUE(anyPixelNear(f.get(), {514, 72, 96, 12}, px(kTitleText), 2));
    EXPECT_TRUE(anyPixelNear(f.get(), {166, 132, 168, 12}, px(kTextBright), 2));
}

} // namespace
