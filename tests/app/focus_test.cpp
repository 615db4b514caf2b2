// Which input device leads: the pointer hovers (and so highlights and
// describes) what lies under it only once it really moved since the window
// appeared and since the last key or controller input; keys and pads give
// the lead to the selected row. Driven on the Game tab of a built game,
// whose rows are Start Game, Disc 2 ISO and Build Game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/loop.h"
#include "built_launcher.h"
#include "core/launcher.h"
#include "core/rows.h"
#include "offscreen_launcher.h"
#include "screens/screens.h"
#include "screens/tabs.h"
#include "settings/catalogue.h"

namespace {

enum class Do {
    rest,  // the first motion: where the pointer rests as the window appears
    move,  // a motion to the middle of a row, nudged by `dx` pixels
    key,   // Down on the keyboard
    pad,   // Down on a controller's d-pad
    click, // a left click in the middle of a row, nudged by `dx`
    leave, // the pointer leaves the window
};

struct Input {
    Do what;
    int32_t row = -1; // a position on the Game tab, for the pointer's inputs
    float dx = 0;
};

struct FocusCase {
    const char* what;
    std::vector<Input> inputs;
    int32_t hovered;   // the row under the pointer, -1 for none
    int32_t focused;   // the selected row
    int32_t described; // the row the footer describes
    bool handCursor;
    int exitCode;
};

const FocusCase kCases[] = {
    {"a pointer resting where the window appears hovers nothing",
     {{Do::rest, kBuildGamePos}},
     -1,
     kStartGamePos,
     kStartGamePos,
     false,
     -1},
    {"Down under a resting pointer moves the highlight and the description",
     {{Do::rest, kStartGamePos}, {Do::key}},
     -1,
     kDiscImagePos,
     kDiscImagePos,
     false,
     -1},
    {"a compositor's motion to the same place after Down is no move",
     {{Do::rest, kStartGamePos}, {Do::key}, {Do::move, kStartGamePos}},
     -1,
     kDiscImagePos,
     kDiscImagePos,
     false,
     -1},
    {"a real move after Down hovers again",
     {{Do::rest, kStartGamePos}, {Do::key}, {Do::move, kStartGamePos, 1}},
     kStartGamePos,
     kStartGamePos,
     kStartGamePos,
     true,
     -1},
    {"a moving pointer hovers and selects its row",
     {{Do::rest, kStartGamePos}, {Do::move, kBuildGamePos}},
     kBuildGamePos,
     kBuildGamePos,
     kBuildGamePos,
     true,
     -1},
    {"a key takes the lead from a hovering pointer",
     {{Do::rest, kBuildGamePos}, {Do::move, kStartGamePos}, {Do::key}},
     -1,
     kDiscImagePos,
     kDiscImagePos,
     false,
     -1},
    {"a controller takes the lead from a hovering pointer",
     {{Do::rest, kBuildGamePos}, {Do::move, kStartGamePos}, {Do::pad}},
     -1,
     kDiscImagePos,
     kDiscImagePos,
     false,
     -1},
    {"the same place stays no move after a controller input",
     {{Do::rest, kBuildGamePos}, {Do::move, kStartGamePos}, {Do::pad}, {Do::move, kStartGamePos}},
     -1,
     kDiscImagePos,
     kDiscImagePos,
     false,
     -1},
    {"a click where the pointer rests acts there, and hovers there",
     {{Do::rest, kStartGamePos}, {Do::key}, {Do::click, kStartGamePos}},
     kStartGamePos,
     kStartGamePos,
     kStartGamePos,
     true,
     0},
    {"coming back into the window is a move",
     {{Do::rest, kStartGamePos}, {Do::key}, {Do::leave}, {Do::move, kBuildGamePos}},
     kBuildGamePos,
     kBuildGamePos,
     kBuildGamePos,
     true,
     -1},
};

// What the footer says of Game tab row `pos`.
std::string descriptionOf(const Launcher& launcher, int32_t pos)
{
    const int32_t row = tabRowAt(kGameTab, pos);
    return row == discImage ? discStatusText(launcher) : std::string(kSettingDefs[row].description);
}

// Starts the launcher on a built game and paints its first frames before
// the pointer is first seen, as under a compositor that reports the
// resting pointer once the window is shown.
bool startBuilt(OffscreenLauncher& app, const TempDir& root)
{
    markGameBuilt(root.path);
    app.pointerAtStart.reset();
    if (!app.start(root.path)) {
        return false;
    }
    app.frames(2);
    return true;
}

SDL_FPoint rowMiddle(const Launcher& launcher, int32_t pos, float dx)
{
    const SDL_FRect& box = launcher.list.rowRects.at(pos);
    return {box.x + box.w / 2 + dx, box.y + box.h / 2};
}

// Gives one input and runs the frame that takes it.
void give(OffscreenLauncher& app, VirtualPad& pad, const Input& input)
{
    switch (input.what) {
    case Do::rest:
    case Do::move: {
        const SDL_FPoint at = rowMiddle(app.launcher, input.row, input.dx);
        app.pushMotion(at.x, at.y);
        break;
    }
    case Do::key:
        app.pushKey(SDLK_DOWN);
        break;
    case Do::pad:
        pad.button(SDL_GAMEPAD_BUTTON_DPAD_DOWN, true);
        app.frames(1);
        pad.button(SDL_GAMEPAD_BUTTON_DPAD_DOWN, false);
        break;
    case Do::click: {
        const SDL_FPoint at = rowMiddle(app.launcher, input.row, input.dx);
        app.pushClick(at.x, at.y);
        break;
    }
    case Do::leave:
        app.pushMouseLeave();
        break;
    }
    app.frames(1);
}

TEST(Focus, LastDeviceDecidesWhatIsHoveredSelectedAndDescribed)
{
    for (const FocusCase& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        OffscreenLauncher app;
        ASSERT_TRUE(startBuilt(app, root));
        VirtualPad pad;
        ASSERT_NE(pad.id, 0u) << SDL_GetError();
        app.frames(1);
        const Launcher& l = app.launcher;
        ASSERT_EQ(l.list.focus, kStartGamePos);
        for (const Input& input : c.inputs) {
            give(app, pad, input);
        }
        EXPECT_EQ(app.session.loop.exitCode, c.exitCode);
        EXPECT_EQ(l.list.hover, c.hovered);
        EXPECT_EQ(l.list.focus, c.focused);
        EXPECT_EQ(footerDescriptionText(l), descriptionOf(l, c.described));
        EXPECT_EQ(l.handCursorShown, c.handCursor);
    }
}

// In Steam mode the cursor is hidden from the start, shown once the mouse
// really moves and hidden again by a key or a controller; on the desktop it
// always shows. Each step: an input, then whether the cursor shows in
// Steam mode.
struct CursorStep {
    Input input;
    bool shownInSteamMode;
};

const CursorStep kCursorSteps[] = {
    {{Do::rest, kStartGamePos}, false},
    {{Do::move, kStartGamePos}, false},
    {{Do::move, kStartGamePos, 1}, true},
    {{Do::key}, false},
    {{Do::move, kStartGamePos, 1}, false},
    {{Do::move, kBuildGamePos}, true},
    {{Do::pad}, false},
    {{Do::move, kStartGamePos}, true},
    {{Do::key}, false},
    // A click is no move: where it lands (Start Game, which ends the loop)
    // is where the pointer was.
    {{Do::click, kStartGamePos}, false},
};

TEST(Focus, SteamModeHidesTheCursorUntilTheMouseMoves)
{
    for (const bool steam : {true, false}) {
        SCOPED_TRACE(steam ? "Steam mode" : "desktop");
        TempDir root;
        OffscreenLauncher app;
        if (steam) {
            SDL_setenv_unsafe("SteamDeck", "1", 1);
        }
        const bool started = startBuilt(app, root);
        SDL_unsetenv_unsafe("SteamDeck");
        ASSERT_TRUE(started);
        ASSERT_EQ(app.launcher.steamMode, steam);
        VirtualPad pad;
        ASSERT_NE(pad.id, 0u) << SDL_GetError();
        app.frames(1);
        EXPECT_EQ(SDL_CursorVisible(), !steam) << "at start";
        int step = 0;
        for (const CursorStep& s : kCursorSteps) {
            give(app, pad, s.input);
            EXPECT_EQ(SDL_CursorVisible(), s.shownInSteamMode || !steam) << "after step " << step;
            ++step;
        }
    }
}

} // namespace
