// Clicks dispatched through the real event path: each case draws a real
// frame, takes its target's rectangle from what that frame wrote, pushes a
// left button press there into SDL's queue and runs the loop, then checks
// what the click did (and that it did nothing else).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "built_launcher.h"
#include "core/launcher.h"
#include "offscreen_launcher.h"
#include "settings/catalogue.h"

namespace {

SDL_FPoint centreOf(const SDL_FRect& r)
{
    return {r.x + r.w / 2, r.y + r.h / 2};
}

class ClickTest : public BuiltLauncherTest {
  public:
    // Clicks at `at` and runs the frame that takes the click.
    void clickAt(SDL_FPoint at)
    {
        app.pushClick(at.x, at.y);
        app.frames(1);
    }
    // The rectangle of `pos`'s chip, switch or button on the tab as drawn.
    SDL_FRect chip(int32_t pos, size_t i = 0)
    {
        EXPECT_LT(static_cast<size_t>(pos), l().hits.chipRects.size());
        if (static_cast<size_t>(pos) >= l().hits.chipRects.size() ||
            i >= l().hits.chipRects[pos].size()) {
            return {};
        }
        return l().hits.chipRects[pos][i];
    }
};

// The settings rows of the Video tab that the cases use, by position.
constexpr int32_t kDisplayModePos = 1;
constexpr int32_t kSmaaPos = 5;

struct ClickCase {
    const char* what;
    // Puts the launcher in the state the click needs; a frame is then drawn.
    void (*prepare)(ClickTest&, Launcher&);
    // Where to click, from the rectangles of the drawn frame.
    SDL_FPoint (*target)(ClickTest&, const Launcher&);
    // How many times to click there (a frame is drawn between clicks).
    int clicks;
    void (*check)(ClickTest&, const Launcher&, const LoopState&);
};

void onVideo(ClickTest&, Launcher& l)
{
    l.tab = 1;
    l.list.focus = 0;
    l.contentFocus = false;
}

const ClickCase kClicks[] = {
    {"Join Discord opens the invite and changes nothing else", onVideo,
     [](ClickTest&, const Launcher& l) { return centreOf(l.hits.discordRect); }, 1,
     [](ClickTest&, const Launcher& l, const LoopState& loop) {
         const char* log = std::getenv("XDG_OPEN_LOG");
         ASSERT_NE(log, nullptr);
         EXPECT_TRUE(waitUntil([&] { return readFile(log) == LAUNCHER_INVITE_URL "\n"; }))
             << "the URL handler got: " << readFile(log);
         EXPECT_EQ(l.tab, 1);
         EXPECT_FALSE(l.contentFocus);
         EXPECT_EQ(loop.exitCode, -1);
     }},
    {"the primary button starts the built game", onVideo,
     [](ClickTest&, const Launcher& l) { return centreOf(l.hits.primaryRect); }, 1,
     [](ClickTest&, const Launcher& l, const LoopState& loop) {
         EXPECT_EQ(loop.exitCode, 0);
         EXPECT_EQ(l.tab, 1) << "starting does not move the selection";
     }},
    {"Reset Defaults once arms the tab and restores nothing",
     [](ClickTest& t, Launcher& l) {
         onVideo(t, l);
         l.choices[displayMode] = 0;
     },
     [](ClickTest&, const Launcher& l) { return centreOf(l.hits.resetRect); }, 1,
     [](ClickTest&, const Launcher& l, const LoopState& loop) {
         EXPECT_EQ(l.resetConfirm.tab, 1);
         EXPECT_EQ(l.choices[displayMode], 0);
         EXPECT_EQ(l.statusMessage, "Click Confirm Reset? again to restore defaults on Video");
         EXPECT_EQ(loop.exitCode, -1);
     }},
    {"Reset Defaults twice restores the tab",
     [](ClickTest& t, Launcher& l) {
         onVideo(t, l);
         l.choices[displayMode] = 0;
         l.choices[smaa] = 0;
     },
     [](ClickTest&, const Launcher& l) { return centreOf(l.hits.resetRect); }, 2,
     [](ClickTest&, const Launcher& l, const LoopState&) {
         EXPECT_EQ(l.resetConfirm.tab, -1);
         EXPECT_EQ(l.choices[displayMode], 1);
         EXPECT_EQ(l.choices[smaa], 1);
         EXPECT_EQ(l.statusMessage, "Defaults restored on Video");
     }},
    {"Cancel during a build stops it",
     [](ClickTest& t, Launcher& l) {
         onVideo(t, l);
         l.build.process = startParkedChild();
     },
     [](ClickTest&, const Launcher& l) { return centreOf(l.hits.cancelRect); }, 1,
     [](ClickTest&, const Launcher& l, const LoopState& loop) {
         EXPECT_EQ(l.build.process, nullptr);
         EXPECT_EQ(l.statusMessage, "Build cancelled");
         EXPECT_EQ(loop.exitCode, -1);
     }},
    {"a tab selects it and focuses its rows", [](ClickTest& t, Launcher& l) { onVideo(t, l); },
     [](ClickTest&, const Launcher& l) { return centreOf(l.hits.tabRects[3]); }, 1,
     [](ClickTest&, const Launcher& l, const LoopState&) {
         EXPECT_EQ(l.tab, 3);
         EXPECT_EQ(l.list.focus, 0);
         EXPECT_TRUE(l.contentFocus);
     }},
    {"a switch toggles, twice back to where it was",
     [](ClickTest& t, Launcher& l) {
         onVideo(t, l);
         l.choices[smaa] = 1;
     },
     [](ClickTest& t, const Launcher&) { return centreOf(t.chip(kSmaaPos)); }, 1,
     [](ClickTest& t, const Launcher& l, const LoopState&) {
         EXPECT_EQ(l.choices[smaa], 0);
         EXPECT_EQ(l.list.focus, kSmaaPos);
         EXPECT_TRUE(l.contentFocus);
         t.clickAt(centreOf(t.chip(kSmaaPos)));
         EXPECT_EQ(l.choices[smaa], 1) << "a second click turns it on again";
     }},
    {"a chip selects its choice rather than stepping",
     [](ClickTest& t, Launcher& l) {
         onVideo(t, l);
         l.choices[displayMode] = 0;
     },
     // The last chip, Fullscreen: a step from Windowed would give Borderless.
     [](ClickTest& t, const Launcher&) { return centreOf(t.chip(kDisplayModePos, 2)); }, 1,
     [](ClickTest&, const Launcher& l, const LoopState&) {
         EXPECT_EQ(l.choices[displayMode], 2);
         EXPECT_EQ(l.list.focus, kDisplayModePos);
         EXPECT_TRUE(l.contentFocus);
     }},
    {"an action row's button runs the row (Launch starts the game)",
     [](ClickTest&, Launcher& l) {
         l.tab = kGameTab;
         l.list.focus = kBuildGamePos;
         l.contentFocus = false;
     },
     [](ClickTest& t, const Launcher&) { return centreOf(t.chip(kStartGamePos)); }, 1,
     [](ClickTest&, const Launcher& l, const LoopState& loop) {
         EXPECT_EQ(loop.exitCode, 0);
         EXPECT_EQ(l.list.focus, kStartGamePos);
         EXPECT_TRUE(l.contentFocus);
     }},
    {"the blank row area between two groups does nothing",
     [](ClickTest& t, Launcher& l) {
         onVideo(t, l);
         l.list.focus = 2;
     },
     // Between Frame Rate (position 3) and the Image Quality heading.
     [](ClickTest&, const Launcher& l) {
         const SDL_FRect above = l.list.rowRects[3];
         return SDL_FPoint{above.x + above.w / 2, above.y + above.h + 4};
     },
     1,
     [](ClickTest&, const Launcher& l, const LoopState& loop) {
         EXPECT_EQ(l.tab, 1);
         EXPECT_EQ(l.list.focus, 2);
         EXPECT_FALSE(l.contentFocus);
         EXPECT_EQ(l.choices[displayMode], 1);
         EXPECT_EQ(l.choices[frameRate], 0);
         EXPECT_EQ(l.choices[msaa], 3);
         EXPECT_EQ(loop.exitCode, -1);
     }},
};

TEST_F(ClickTest, DispatchTable)
{
    // The desktop's URL handler is a fixture script that records its
    // arguments.
    const std::string bin = std::string(LAUNCHER_FIXTURES_DIR) + "/e2e/bin";
    const std::string log = root.path + "/xdg-open.log";
    const char* path = std::getenv("PATH");
    setenv("PATH", (bin + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str(), 1);
    setenv("XDG_OPEN_LOG", log.c_str(), 1);
    // The player's clicks come kConfirmMinGapMs apart, soon enough to
    // answer a confirmation and no sooner than one counts.
    FakeClock clock(SDL_GetTicks());
    for (const ClickCase& c : kClicks) {
        SCOPED_TRACE(c.what);
        loop().exitCode = -1;
        app.frames(1); // takes out the end-of-poll marker a finished loop leaves
        l().choices = l().defaultChoices;
        l().statusMessage = {};
        l().resetConfirm.tab = -1;
        c.prepare(*this, l());
        app.frames(1);
        for (int i = 0; i < c.clicks; ++i) {
            clock.advance(kConfirmMinGapMs);
            clickAt(c.target(*this, l()));
        }
        c.check(*this, l(), loop());
        endParkedChild(l().build.process);
    }
    setenv("PATH", path != nullptr ? path : "", 1);
    unsetenv("XDG_OPEN_LOG");
}

} // namespace
