// Geometry of the row list: the Video tab's overflow while a build runs,
// the scroll thumb, the clip at the band's top, and texts cut to the room
// they are given.
#include "ui/layout.h"
#include "ui_test_helpers.h"

namespace {

const Pixel kTrack = blendOver(kPanelBase, kTextBright, 22);
const Pixel kThumb = blendOver(kTrack, kAccent, 160);

// Length in logical pixels of the thumb painted in the bar's column.
float thumbLength(SDL_Surface* frame)
{
    float length = 0;
    for (float y = 60; y < 340; y += 0.5f) {
        if (nearColour(pixelAt(frame, 621, y), kThumb)) {
            length += 0.5f;
        }
    }
    return length;
}

struct VideoGeometry : ScreenTest {
    void SetUp() override
    {
        ScreenTest::SetUp();
        l.tab = 1;
        l.list.focus = 0;
    }
};

TEST_F(VideoGeometry, OverflowsOnlyWhileABuildRuns)
{
    Frame idle = readFrame(app);
    const RowArea area = rowAreaFor(l);
    EXPECT_EQ(area.listBottom - area.listTop, 284);
    EXPECT_EQ(l.list.maxScroll, 0);
    for (const SDL_FRect& box : l.list.rowRects) {
        EXPECT_EQ(box.x + box.w, 624);
    }
    EXPECT_EQ(thumbLength(idle.get()), 0);
    EXPECT_TRUE(pixelIs(idle.get(), 621, 200, kPanelBase));

    RunningBuild build(l);
    Frame building = readFrame(app);
    const RowArea band = rowAreaFor(l);
    EXPECT_EQ(band.listBottom - band.listTop, 258);
    EXPECT_EQ(l.list.maxScroll, 16);
    for (const SDL_FRect& box : l.list.rowRects) {
        EXPECT_EQ(box.x + box.w, 614);
    }
    // The thumb is 258 * 258 / 274, about 243 pixels, at the top.
    EXPECT_NEAR(thumbLength(building.get()), 243, 1.5);
    EXPECT_TRUE(pixelIs(building.get(), 621, 73, kThumb));
    EXPECT_TRUE(pixelIs(building.get(), 621, 313, kThumb));
    EXPECT_TRUE(pixelIs(building.get(), 621, 317, kTrack));
    EXPECT_TRUE(pixelIs(building.get(), 621, 329, kTrack));
    EXPECT_TRUE(pixelIs(building.get(), 621, 331, kPanelBase));
}

TEST_F(VideoGeometry, ThumbTravelsToTheBottomWhenScrolledToTheEnd)
{
    RunningBuild build(l);
    l.list.focus = 8;
    l.list.scroll = 16;
    Frame f = readFrame(app);
    EXPECT_EQ(l.list.scroll, 16);
    EXPECT_NEAR(thumbLength(f.get()), 243, 1.5);
    EXPECT_TRUE(pixelIs(f.get(), 621, 85, kTrack));
    EXPECT_TRUE(pixelIs(f.get(), 621, 89, kThumb));
    EXPECT_TRUE(pixelIs(f.get(), 621, 329, kThumb));
    // The last row and its 2-pixel gap end on the band's bottom edge.
    EXPECT_EQ(l.list.rowRects[8].y + l.list.rowRects[8].h, 328);
}

TEST_F(VideoGeometry, ClipHidesAHeadingAboveTheBand)
{
    Frame unscrolled = readFrame(app);
    // "Display" above the first row, at y 76.
    EXPECT_TRUE(anyPixelNear(unscrolled.get(), {154, 76, 56, 8}, px(kTextMuted), 2));

    RunningBuild build(l);
    l.list.focus = 8;
    l.list.scroll = 16;
    Frame scrolled = readFrame(app);
    // The first row now starts at the band's top; its heading would be at
    // y 60 with its hairline at y 64 from x 218, and is cut away. (The tab
    // description's second line, at y 59, ends at x 416.)
    EXPECT_EQ(l.list.rowRects[0].y, 72);
    EXPECT_FALSE(anyPixelNear(scrolled.get(), {430, 58, 180, 10}, px(kTextMuted), 2));
    EXPECT_TRUE(pixelIs(scrolled.get(), 500, 64, kPanelBase));
}

TEST_F(VideoGeometry, DescriptionWrapsBeforeTheResetButton)
{
    // The Video description has 68 cells; 43 fit before x 496, so it takes
    // two lines between the title and the hairline: y 50 and 59, the
    // second ending at x 416 ("post-processing, and aspect ratio").
    Frame f = readFrame(app);
    EXPECT_TRUE(anyPixelNear(f.get(), {152, 50, 40, 8}, px(kTextMuted), 2));
    EXPECT_TRUE(anyPixelNear(f.get(), {400, 59, 16, 8}, px(kTextMuted), 2));
    EXPECT_FALSE(anyPixelNear(f.get(), {420, 59, 76, 8}, px(kTextMuted), 2));
    EXPECT_FALSE(anyPixelNear(f.get(), {496, 50, 128, 18}, px(kTextMuted), 2));
    EXPECT_FALSE(anyPixelNear(f.get(), {152, 68, 300, 1}, px(kTextMuted), 2));
}

TEST_F(ScreenTest, DiscNameBesideTheButtonIsCutTo29Bytes)
{
    // Row "Disc 2 ISO" at y 212; the name ends 10 pixels before the button
    // at x 522, so 29 bytes start at x 280.
    l.isoPath = "/home/player/discs/" + std::string(40, 'N') + ".iso";
    Frame f = readFrame(app);
    EXPECT_TRUE(anyPixelNear(f.get(), {280, 223, 8, 8}, px(kTextMuted), 2));
    EXPECT_TRUE(anyPixelNear(f.get(), {504, 223, 8, 8}, px(kTextMuted), 2));
    EXPECT_FALSE(anyPixelNear(f.get(), {240, 223, 40, 8}, px(kTextMuted), 2));
    EXPECT_FALSE(anyPixelNear(f.get(), {512, 223, 10, 8}, px(kTextMuted), 2));

    // A path ending in "/" names nothing.
    l.isoPath = "/home/player/discs/";
    Frame none = readFrame(app);
    EXPECT_FALSE(anyPixelNear(none.get(), {240, 223, 282, 8}, px(kTextMuted), 2));
}

} // namespace
