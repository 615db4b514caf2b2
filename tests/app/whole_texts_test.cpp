// Texts that reach the player whole: the footer's three lines, the
// progress line's end, the low-space refusal for as long as its second
// press counts, and a refused start that says why while PLAY reads as
// unavailable.
#include <string>
#include <vector>

#include "app/actions.h"
#include "app/selection.h"
#include "task_helpers.h"
#include "tasks/disk_space.h"
#include "ui/footer.h"
#include "ui/layout.h"
#include "ui_test_helpers.h"

namespace {

// The footer's description lines (left of the hint, in the footer bar).
std::vector<Drawn> descriptionLines(OffscreenLauncher& app)
{
    std::vector<Drawn> lines;
    for (const Drawn& d : drawnTexts(app)) {
        if (d.x == kListLeft && d.y >= kFooterBar.y) {
            lines.push_back(d);
        }
    }
    return lines;
}

TEST_F(ScreenTest, DescriptionLinesSitCentredOnTheHintInsideTheBar)
{
    const struct {
        const char* text;
        std::vector<float> tops;
    } cases[] = {
        {"Short note", {377}},
        {"Starts the game, or builds it from your own Disc 2 ISO", {371, 383}},
        {"Only 7.9 GB free for a 8.1 GB disc. Press Build Game again to build anyway",
         {365, 377, 389}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        l.statusMessage = shownAs(c.text);
        std::vector<float> tops;
        for (const Drawn& line : descriptionLines(app)) {
            tops.push_back(line.y);
            EXPECT_LE(line.y + 8, kFooterBar.y + kFooterBar.h);
        }
        EXPECT_EQ(tops, c.tops);
    }
}

// The progress text as drawn in the panel.
std::string progressText(OffscreenLauncher& app)
{
    std::string shown;
    for (const Drawn& d : drawnTexts(app)) {
        if (d.y == kProgressPanel.y + 7 && d.x == kProgressPanel.x + 8) {
            shown = d.text;
        }
    }
    return shown;
}

// Beside Cancel and Log the progress line keeps its sentence whole: the
// task and its time, the start of the news, and its end where the count
// stands; a name in it is shortened in its middle first.
TEST_F(ScreenTest, TheProgressLineKeepsItsStartAndShortensANameInItsMiddle)
{
    const struct {
        const char* name;
        int32_t language; // the row's choice: 1 is English, 2 German
        std::string news;
        std::string start, end; // of the line drawn
    } cases[] = {
        {"a long news line keeps its start and its count", 1,
         "Extracting game files from the disc image: 30%", "BUILDING 00:12 Extracting game",
         "... 30%"},
        {"a name is shortened in its middle", 1, "Reading disc image disc2-demo.iso",
         "BUILDING 00:12 Reading disc image d", "...iso"},
        {"in German the lead is the German one", 2,
         "Extracting game files from the disc image: 30%", "BUILD 00:12 Extracting game",
         "... 30%"},
        {"a line that fits is whole", 1, "Extracting game files: 90%",
         "BUILDING 00:12 Extracting game files: 90%", "files: 90%"},
    };
    RunningBuild build(l);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        l.choices[displayLanguage] = c.language;
        l.build.progressLine = building(12000, c.news);
        const std::string shown = progressText(app);
        EXPECT_TRUE(shown.starts_with(c.start)) << shown;
        EXPECT_TRUE(shown.ends_with(c.end)) << shown;
        EXPECT_LE(kProgressPanel.x + 8 + textWidth(shown), l.hits.logRect.x - 6) << shown;
        const size_t gap = shown.find("...");
        EXPECT_EQ(gap == std::string::npos, shown == c.start) << shown;
    }
}

// The refusal says itself while its second press counts, through any
// input meanwhile, and leaves the footer when the window lapses.
TEST_F(ScreenTest, TheLowSpaceRefusalShowsWhileArmedAndLeavesAtTheLapse)
{
    FakeClock clock;
    const Message refusal = lowSpaceRefusal(999'900'000ull, 7'900'000'000ull);
    l.buildConfirm = {ConfirmKind::lowSpace, FakeClock::now + kConfirmMs, -1, refusal};
    l.statusMessage = refusal;
    app.pushKey(SDLK_DOWN); // clears the status line, as any key does
    app.frames(1);
    EXPECT_EQ(l.statusMessage, "");
    EXPECT_EQ(footerDescriptionText(l), words(refusal));
    EXPECT_TRUE(footerShowsStatus(l));

    clock.advance(kConfirmMs);
    l.statusMessage = refusal; // as if shown again by the same press
    app.frames(1);
    EXPECT_EQ(l.statusMessage, "") << "the lapse takes the refusal away";
    EXPECT_NE(footerDescriptionText(l), words(refusal));
    EXPECT_FALSE(confirmationArmed(l.buildConfirm, ticksNow()));

    // A message of another press is left alone by the lapse.
    l.buildConfirm = {ConfirmKind::lowSpace, FakeClock::now + 10, -1, refusal};
    l.statusMessage = plainMessage("Defaults restored on Video");
    clock.advance(10);
    app.frames(1);
    EXPECT_EQ(l.statusMessage, "Defaults restored on Video");
}

TEST_F(ScreenTest, AStartRefusedByTheSettingsFileSaysWhyAndPlayLooksUnavailable)
{
    const Pixel inactive = blendOver(kSidebarBase, kTextBright, 16);
    l.gameBuilt = true;
    Frame playable = readFrame(app);
    EXPECT_TRUE(pixelIs(playable.get(), 12, 336, px(kAccent), 2));

    l.settingsUnreadable = true;
    EXPECT_EQ(startRefusal(l), StartRefusal::settingsUnreadable);
    Frame refused = readFrame(app);
    EXPECT_TRUE(pixelIs(refused.get(), 12, 336, inactive)) << "PLAY reads as unavailable";
    app.pushKey(SDLK_F5);
    app.frames(1);
    EXPECT_EQ(l.statusMessage, words(said(MessageId::settingsBlockStart)));
    EXPECT_EQ(app.session.loop.exitCode, kKeepRunning);
    std::string shown;
    for (const Drawn& line : descriptionLines(app)) {
        shown += (shown.empty() || shown.ends_with("/") ? "" : " ") + line.text;
    }
    EXPECT_EQ(shown, words(said(MessageId::settingsBlockStart)));
}

} // namespace

namespace {

// The banner's disc sentence: one line at y 150 while it fits, else two
// that stay inside the banner, the long name shortened and the sentence
// whole.
TEST_F(ScreenTest, TheBannersDiscSentenceTakesTwoLinesInsideTheBanner)
{
    const std::vector<Drawn> none = drawnTexts(app);
    std::vector<Drawn> lines;
    for (const Drawn& d : none) {
        if (d.x == 166 && d.y >= 146) {
            lines.push_back(d);
        }
    }
    ASSERT_EQ(lines.size(), 2u) << "the no-disc sentence has 65 cells";
    EXPECT_EQ(lines[0].y, 147);
    EXPECT_EQ(lines[1].y, 157);
    EXPECT_EQ(lines[0].text + " " + lines[1].text,
              "No disc chosen. Not built yet: choose your Disc 2 ISO, then Build");

    l.isoPath = "/discs/" + std::string(240, 'n') + ".iso";
    lines.clear();
    for (const Drawn& d : drawnTexts(app)) {
        if (d.x == 166 && d.y >= 146) {
            lines.push_back(d);
            EXPECT_LE(d.y + 8, kBanner.y + kBanner.h);
            EXPECT_LE(d.x + textWidth(d.text), kBanner.x + kBanner.w);
        }
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].text.starts_with("Disc: nnnn")) << lines[0].text;
    EXPECT_NE(lines[0].text.find("n...n"), std::string::npos) << lines[0].text;
    EXPECT_EQ(lines[1].text, "your Disc 2 ISO, then Build");
}

} // namespace
