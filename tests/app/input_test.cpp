// The frame loop driven for real: events pushed into SDL's queue on the
// offscreen driver, frames run, and the launcher state checked afterwards.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "app/loop.h"
#include "built_launcher.h"
#include "core/launcher.h"
#include "offscreen_launcher.h"
#include "settings/catalogue.h"

namespace {

// Drives the launcher's frame loop with queued key, mouse, wheel and quit events and checks the
// selection, scroll, hover and exit code they leave. Most tests start from a built game: select()
// puts the launcher on a tab and row, an event is pushed, and app.frames(1) lets the loop handle
// it before the state is read. The LoopStart tests start their own launcher instead, since they
// vary the folder and environment it starts with. An exit code of -1 means the loop is still
// running, 0 that the game is to start, and 1 that the user quit.
class LoopTest : public BuiltLauncherTest {
  protected:
    void key(SDL_Keycode code, SDL_Keymod mod = SDL_KMOD_NONE)
    {
        app.pushKey(code, mod);
        app.frames(1);
    }
};

// What a key press is expected to change, from the Video tab with
// "Display Mode" (position 1, choice Borderless) selected.
struct KeyCase {
    const char* what;
    SDL_Keycode key;
    SDL_Keymod mod;
    // This and the next three fields hold the state after the press. A key that does nothing
    // leaves 1, 1, 1, true; a change to the next tab gives 2, 0, 1, true, because a new tab starts
    // at its first row.
    int32_t tab;
    int32_t row;
    int32_t displayModeChoice;
    bool contentFocus;
    int exitCode;
    // Tells whether the state flips, not which state it ends in.
    bool togglesFullscreen;
};

constexpr SDL_Keymod kNone = SDL_KMOD_NONE;
// The cases draw a line between letters and named keys. Letters work with Shift but not with Ctrl,
// Alt or GUI. Arrows, Page Up and Page Down, F5, F11, Space and Backspace act even with a modifier
// held. Tab and Return are special: Tab yields to Ctrl, Alt and GUI, while Return starts the game
// with Ctrl and toggles fullscreen with Alt, and Alt wins when both are held.
const KeyCase kKeys[] = {
    {"Tab: next tab", SDLK_TAB, kNone, 2, 0, 1, true, -1, false},
    {"Shift+Tab: previous tab", SDLK_TAB, SDL_KMOD_LSHIFT, 0, 0, 1, true, -1, false},
    {"Ctrl+Tab is left to the desktop", SDLK_TAB, SDL_KMOD_LCTRL, 1, 1, 1, true, -1, false},
    {"Alt+Tab is left to the desktop", SDLK_TAB, SDL_KMOD_RALT, 1, 1, 1, true, -1, false},
    {"GUI+Tab is left to the desktop", SDLK_TAB, SDL_KMOD_LGUI, 1, 1, 1, true, -1, false},
    {"q: previous tab", SDLK_Q, kNone, 0, 0, 1, true, -1, false},
    {"Shift+q still changes the tab", SDLK_Q, SDL_KMOD_RSHIFT, 0, 0, 1, true, -1, false},
    {"Ctrl+q does nothing", SDLK_Q, SDL_KMOD_RCTRL, 1, 1, 1, true, -1, false},
    {"e: next tab", SDLK_E, kNone, 2, 0, 1, true, -1, false},
    {"Alt+e does nothing", SDLK_E, SDL_KMOD_LALT, 1, 1, 1, true, -1, false},
    {"Page Up with Ctrl: previous tab", SDLK_PAGEUP, SDL_KMOD_LCTRL, 0, 0, 1, true, -1, false},
    {"Page Down with Alt: next tab", SDLK_PAGEDOWN, SDL_KMOD_LALT, 2, 0, 1, true, -1, false},
    {"Up with Ctrl still moves", SDLK_UP, SDL_KMOD_LCTRL, 1, 0, 1, true, -1, false},
    {"w moves up", SDLK_W, kNone, 1, 0, 1, true, -1, false},
    {"Shift+w moves up", SDLK_W, SDL_KMOD_LSHIFT, 1, 0, 1, true, -1, false},
    {"Ctrl+w does nothing", SDLK_W, SDL_KMOD_LCTRL, 1, 1, 1, true, -1, false},
    {"Down with Alt still moves", SDLK_DOWN, SDL_KMOD_RALT, 1, 2, 1, true, -1, false},
    {"s moves down", SDLK_S, kNone, 1, 2, 1, true, -1, false},
    {"GUI+s does nothing", SDLK_S, SDL_KMOD_RGUI, 1, 1, 1, true, -1, false},
    {"Left steps the choice back", SDLK_LEFT, SDL_KMOD_LCTRL, 1, 1, 0, true, -1, false},
    {"a steps the choice back", SDLK_A, kNone, 1, 1, 0, true, -1, false},
    {"Ctrl+a does nothing", SDLK_A, SDL_KMOD_LCTRL, 1, 1, 1, true, -1, false},
    {"Right steps the choice on", SDLK_RIGHT, kNone, 1, 1, 2, true, -1, false},
    {"d steps the choice on", SDLK_D, kNone, 1, 1, 2, true, -1, false},
    {"Alt+d does nothing", SDLK_D, SDL_KMOD_LALT, 1, 1, 1, true, -1, false},
    {"Return steps a settings row", SDLK_RETURN, kNone, 1, 1, 2, true, -1, false},
    {"Space steps a settings row", SDLK_SPACE, SDL_KMOD_LCTRL, 1, 1, 2, true, -1, false},
    {"Ctrl+Return starts the built game", SDLK_RETURN, SDL_KMOD_LCTRL, 1, 1, 1, true, 0, false},
    {"F5 starts the built game", SDLK_F5, SDL_KMOD_LSHIFT, 1, 1, 1, true, 0, false},
    {"Alt+Return toggles fullscreen", SDLK_RETURN, SDL_KMOD_LALT, 1, 1, 1, true, -1, true},
    {"Ctrl+Alt+Return toggles fullscreen", SDLK_RETURN,
     static_cast<SDL_Keymod>(SDL_KMOD_LALT | SDL_KMOD_LCTRL), 1, 1, 1, true, -1, true},
    {"F11 toggles fullscreen", SDLK_F11, SDL_KMOD_LCTRL, 1, 1, 1, true, -1, true},
    {"Escape leaves the rows", SDLK_ESCAPE, kNone, 1, 1, 1, false, -1, false},
    {"Backspace leaves the rows", SDLK_BACKSPACE, SDL_KMOD_LCTRL, 1, 1, 1, false, -1, false},
    {"another key changes nothing", SDLK_X, kNone, 1, 1, 1, true, -1, false},
};

TEST_F(LoopTest, KeyTable)
{
    for (const KeyCase& c : kKeys) {
        // A frame that ended the loop leaves SDL's end-of-poll marker in the
        // queue; the frame run by select() takes it out again.
        loop().exitCode = -1;
        // All cases share one launcher, so each must be put back on the Video tab, row 1, before
        // its key.
        select(1, 1);
        l().choices[displayMode] = 1;
        // Gives the key something to clear; an empty message would pass even if the key left it
        // alone.
        l().statusMessage = plainMessage("old message");
        // Fullscreen is not reset between cases, so the three toggling keys flip it in turn and
        // only the difference can be checked.
        const bool fullscreenBefore = loop().fullscreen;
        key(c.key, c.mod);
        EXPECT_EQ(l().tab, c.tab) << c.what;
        EXPECT_EQ(l().list.focus, c.row) << c.what;
        EXPECT_EQ(l().choices[displayMode], c.displayModeChoice) << c.what;
        EXPECT_EQ(l().contentFocus, c.contentFocus) << c.what;
        EXPECT_EQ(loop().exitCode, c.exitCode) << c.what;
        EXPECT_EQ(loop().fullscreen != fullscreenBefore, c.togglesFullscreen) << c.what;
        EXPECT_EQ(l().statusMessage, "") << c.what << ": every key press clears the message";
        EXPECT_FALSE(l().usingGamepad) << c.what;
    }
}

TEST_F(LoopTest, KeyRepeatsActLikePresses)
{
    select(1, 0);
    // Both repeats wait in the queue for the same frame, so reaching row 2 from row 0 shows that
    // neither is dropped or merged.
    app.pushKey(SDLK_DOWN, SDL_KMOD_NONE, true);
    app.pushKey(SDLK_DOWN, SDL_KMOD_NONE, true);
    app.frames(1);
    EXPECT_EQ(l().list.focus, 2);
}

TEST_F(LoopTest, RowsWrapAroundAndScrollToTheTop)
{
    l().update.installing = true; // the Video list overflows with the progress panel
    select(1, 0);
    key(SDLK_UP);
    EXPECT_EQ(l().list.focus, 8);
    // The list moves just far enough to show the last row: 14 pixels, although it could scroll by
    // 16.
    EXPECT_FLOAT_EQ(l().list.scroll, 14);
    key(SDLK_DOWN);
    EXPECT_EQ(l().list.focus, 0);
    EXPECT_FLOAT_EQ(l().list.scroll, 0);
    l().update.installing = false;
}

TEST_F(LoopTest, TabsWrapAndResetTheSelection)
{
    // Updates is the last of the five tabs, so one step on must wrap from 4 to 0. Hover, chip and
    // reset confirmation are filled in first to show that changing the tab clears them.
    select(4, 1);
    l().list.hover = 1;
    l().hoverChip = 0;
    l().resetConfirm.tab = 4;
    key(SDLK_E);
    EXPECT_EQ(l().tab, 0) << "from Updates the next tab is Game";
    EXPECT_EQ(l().list.focus, 0);
    EXPECT_EQ(l().list.hover, -1);
    EXPECT_EQ(l().hoverChip, -1);
    EXPECT_EQ(l().resetConfirm.tab, -1);
    key(SDLK_Q);
    EXPECT_EQ(l().tab, 4) << "from Game the previous tab is Updates";
}

// With contentFocus false the arrows act on the tab list: Down changes the tab, Left has nowhere
// to go, and Right enters the rows.
TEST_F(LoopTest, TabListFocus)
{
    select(2, 1, false);
    key(SDLK_DOWN);
    EXPECT_EQ(l().tab, 3) << "Down in the tab list moves to the next tab";
    EXPECT_FALSE(l().contentFocus);
    key(SDLK_LEFT);
    EXPECT_EQ(l().tab, 3);
    EXPECT_FALSE(l().contentFocus);
    key(SDLK_RIGHT);
    EXPECT_TRUE(l().contentFocus) << "Right enters the rows";
    EXPECT_EQ(l().list.focus, 0);
    EXPECT_EQ(l().tab, 3);

    select(2, 1, false);
    key(SDLK_RETURN);
    EXPECT_TRUE(l().contentFocus) << "Enter in the tab list only enters the rows";
    // The selection was on row 1 before, so entering from the tab list starts again at the top.
    EXPECT_EQ(l().list.focus, 0);
    // The same Return must not also step the choice of the row it lands on.
    EXPECT_EQ(l().choices[audioOutput], 0);
}

TEST_F(LoopTest, ActionRowsAndHorizontalMoves)
{
    // Action rows have no choices to step, so Left and Right differ here from a settings row,
    // where they change the value.
    select(0, 0); // Start Game
    key(SDLK_RIGHT);
    EXPECT_TRUE(l().contentFocus) << "Right on an action row does nothing";
    EXPECT_EQ(loop().exitCode, -1);
    key(SDLK_LEFT);
    EXPECT_FALSE(l().contentFocus) << "Left on an action row returns to the tab list";
    select(0, 0);
    key(SDLK_RETURN);
    EXPECT_EQ(loop().exitCode, 0) << "Enter on Start Game starts the built game";
}

// Escape works in two stages: from the rows it only returns to the tab list, as KeyTable shows,
// and from there it ends the loop with 1.
TEST_F(LoopTest, EscapeInTabListQuits)
{
    select(1, 0, false);
    key(SDLK_ESCAPE);
    EXPECT_EQ(loop().exitCode, 1);
}

// Backspace shares the first stage with Escape but stops there, so pressing it repeatedly cannot
// close the launcher.
TEST_F(LoopTest, BackspaceNeverQuits)
{
    select(1, 0, false);
    key(SDLK_BACKSPACE);
    EXPECT_EQ(loop().exitCode, -1);
    EXPECT_FALSE(l().contentFocus);
}

TEST_F(LoopTest, QuitEndsTheFrameAndDropsTheRestOfTheQueue)
{
    select(1, 0);
    app.pushQuit();
    // Queued behind the quit; had it been handled, the tab would have become 2.
    app.pushKey(SDLK_TAB);
    app.frames(1);
    EXPECT_EQ(loop().exitCode, 1);
    EXPECT_EQ(l().tab, 1) << "events behind the quit are not handled";
    EXPECT_EQ(app.finish(), 1);
}

TEST_F(LoopTest, HoverSelectsTheRowAndShowsTheHand)
{
    select(1, 0);
    // Video rows start at y 72; "Frame Rate" (position 3) sits at offset 94.
    app.pushMotion(300, 72 + 94 + 5);
    // The pointer is at y 171, inside the row that spans 166 to 190.
    app.frames(1);
    EXPECT_EQ(l().list.hover, 3);
    EXPECT_EQ(l().list.focus, 3);
    EXPECT_TRUE(l().contentFocus);
    EXPECT_TRUE(l().handCursorShown);
    // The pointer still rests on row 3. No new motion event arrives, so the hover does not pull
    // the selection back.
    key(SDLK_DOWN);
    EXPECT_EQ(l().list.focus, 4) << "the keyboard continues from the hovered row";

    app.pushMouseLeave();
    app.frames(1);
    EXPECT_EQ(l().list.hover, -1);
    EXPECT_EQ(l().hoverTab, -1);
    EXPECT_FALSE(l().handCursorShown);
}

TEST_F(LoopTest, HoverOverTabsButtonsAndNothing)
{
    select(1, 0);
    // Tabs are 30 pixels apart from y 38, so this is y 108, within tab 2's 98 to 124.
    app.pushMotion(20, 38 + 30 * 2 + 10); // tab 2
    app.frames(1);
    EXPECT_EQ(l().hoverTab, 2);
    EXPECT_EQ(l().list.hover, -1);
    EXPECT_TRUE(l().handCursorShown);
    EXPECT_EQ(l().tab, 1) << "hovering a tab does not select it";

    app.pushMotion(20, 340); // primary button
    app.frames(1);
    EXPECT_TRUE(l().hoverPrimary);
    EXPECT_EQ(l().hoverTab, -1);

    app.pushMotion(20, 375); // Join Discord
    app.frames(1);
    EXPECT_TRUE(l().hoverDiscord);
    EXPECT_FALSE(l().hoverPrimary);

    // Lies above the first tab, which begins at y 38, so the earlier hover must be cleared with
    // nothing to replace it.
    app.pushMotion(60, 20); // header: nothing to hover
    app.frames(1);
    EXPECT_FALSE(l().hoverDiscord);
    EXPECT_FALSE(l().handCursorShown);
}

TEST_F(LoopTest, ClickOnTabs)
{
    // Starts in the tab list on row 3, so the click has to enter the rows and keep the row at
    // once. Return in the tab list differs: it goes to row 0.
    select(1, 3, false);
    app.pushClick(20, 38 + 30 * 1 + 10); // the selected tab again
    app.frames(1);
    EXPECT_EQ(l().tab, 1);
    EXPECT_EQ(l().list.focus, 3) << "clicking the selected tab keeps the row";
    EXPECT_TRUE(l().contentFocus);

    app.pushClick(20, 38 + 30 * 3 + 10);
    app.frames(1);
    EXPECT_EQ(l().tab, 3);
    EXPECT_EQ(l().list.focus, 0);
    EXPECT_TRUE(l().contentFocus);
}

TEST_F(LoopTest, OtherMouseButtonsAreIgnoredCompletely)
{
    select(1, 0);
    l().statusMessage = plainMessage("kept");
    // Aimed at tab 3, where a left click would change the tab. The message must survive as well,
    // although any key press would clear it.
    app.pushClick(20, 38 + 30 * 3 + 10, SDL_BUTTON_RIGHT);
    app.frames(1);
    EXPECT_EQ(l().tab, 1);
    EXPECT_EQ(l().statusMessage, "kept");
}

TEST_F(LoopTest, WheelScrollsWithinLimits)
{
    l().update.installing = true; // Video overflows by 16 pixels
    // Row 1 rather than row 0, because the selected row is kept in view and row 0 would pull the
    // list back to the top.
    select(1, 1);
    EXPECT_FLOAT_EQ(l().list.maxScroll, 16);
    app.pushWheel(-1);
    app.frames(1);
    EXPECT_FLOAT_EQ(l().list.scroll, 16) << "a downward turn is clamped to maxScroll";
    app.pushWheel(1);
    app.frames(1);
    EXPECT_FLOAT_EQ(l().list.scroll, 0);
    // No vertical turn, only a horizontal one; from 0 it reaches the same limit of 16 as a
    // downward turn.
    app.pushWheel(0, 1);
    app.frames(1);
    EXPECT_FLOAT_EQ(l().list.scroll, 16) << "a sideways wheel scrolls down";

    select(1, 0);
    app.pushWheel(-1);
    app.frames(1);
    EXPECT_FLOAT_EQ(l().list.scroll, 0) << "the selected first row keeps the list at the top";
    l().update.installing = false;

    // Audio has two rows and fits without scrolling, so maxScroll is 0 and the clamp leaves no
    // room to move.
    select(2, 0);
    EXPECT_FLOAT_EQ(l().list.maxScroll, 0);
    app.pushWheel(-1);
    app.frames(1);
    EXPECT_FLOAT_EQ(l().list.scroll, 0) << "nothing to scroll on a short list";
}

TEST_F(LoopTest, StartsOnStartGameWhenBuilt)
{
    EXPECT_TRUE(l().gameBuilt);
    EXPECT_EQ(l().tab, 0);
    EXPECT_EQ(l().list.focus, 0);
    EXPECT_TRUE(l().contentFocus);
}

// An empty folder holds no built game, so the selection starts on row 1, the disc image, instead
// of Start Game.
TEST(LoopStart, StartsOnDiscImageWithoutRunner)
{
    TempDir root;
    OffscreenLauncher app;
    ASSERT_TRUE(app.start(root.path));
    EXPECT_FALSE(app.launcher.gameBuilt);
    EXPECT_EQ(app.launcher.list.focus, 1);
    EXPECT_FALSE(app.launcher.usingGamepad);
    EXPECT_FALSE(app.session.loop.fullscreen);
}

// Steam's Big Picture (SteamTenfoot) and the Deck (SteamDeck) each start
// the launcher in Steam mode, whatever the value; without both it starts
// windowed for the mouse.
struct SteamModeCase {
    const char* tenfoot; // value of SteamTenfoot, nullptr for unset
    const char* deck;    // value of SteamDeck, nullptr for unset
    bool steamMode;
};

TEST(LoopStart, SteamModeFromEitherVariable)
{
    // The fourth case sets an empty value and still expects Steam mode: being set is what counts,
    // not the text.
    const SteamModeCase cases[] = {
        {"1", nullptr, true}, {nullptr, "1", true},      {"1", "1", true},
        {"", nullptr, true},  {nullptr, nullptr, false},
    };
    for (const SteamModeCase& c : cases) {
        SCOPED_TRACE(std::string("SteamTenfoot=") + (c.tenfoot ? c.tenfoot : "(unset)") +
                     " SteamDeck=" + (c.deck ? c.deck : "(unset)"));
        // Declared before the launcher, so it is destroyed after it and the folder outlives its
        // user.
        TempDir root;
        for (const auto& [name, value] :
             {std::pair{"SteamTenfoot", c.tenfoot}, std::pair{"SteamDeck", c.deck}}) {
            if (value != nullptr) {
                SDL_setenv_unsafe(name, value, 1);
            } else {
                // Clears a value inherited from the shell; run from within Steam, the case with
                // neither variable would otherwise start in Steam mode.
                SDL_unsetenv_unsafe(name);
            }
        }
        OffscreenLauncher app;
        const bool started = app.start(root.path);
        // Both are cleared before the assertion can return, so a failed start does not affect
        // later tests.
        SDL_unsetenv_unsafe("SteamTenfoot");
        SDL_unsetenv_unsafe("SteamDeck");
        ASSERT_TRUE(started);
        EXPECT_EQ(app.launcher.usingGamepad, c.steamMode);
        EXPECT_EQ(app.session.loop.fullscreen, c.steamMode);
        // Asks SDL for the real window state, as the loop's own flag alone would not prove that
        // the window went fullscreen.
        EXPECT_EQ((SDL_GetWindowFlags(app.launcher.window) & SDL_WINDOW_FULLSCREEN) != 0,
                  c.steamMode);
    }
}

TEST(LoopStart, SteamModeFromAnEmptyVariable)
{
    TempDir root;
    // The table tries an empty value with SteamTenfoot only; this covers SteamDeck.
    SDL_setenv_unsafe("SteamDeck", "", 1);
    OffscreenLauncher app;
    const bool started = app.start(root.path);
    SDL_unsetenv_unsafe("SteamDeck");
    ASSERT_TRUE(started);
    EXPECT_TRUE(app.launcher.usingGamepad);
    EXPECT_TRUE(app.session.loop.fullscreen);
    EXPECT_NE(SDL_GetWindowFlags(app.launcher.window) & SDL_WINDOW_FULLSCREEN, 0u);
}

} // namespace
