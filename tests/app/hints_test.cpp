// The input hint and the primary button's label follow the device used
// last; controllers are virtual pads that SDL types as Xbox, PlayStation or
// Nintendo by their vendor and product ids.
#include <cstdlib>

#include "ui/hints.h"
#include "ui_test_helpers.h"

namespace {

// Feeds pad, key, mouse and Steam start-up input to an offscreen launcher and compares the texts
// that hintText and primaryButtonLabel derive from its state. Controller input goes through a
// virtual pad: attachPad adds it, pressNorth works its button, and the frames in between carry the
// change into l.usingGamepad. Other tests set that flag and the remaining launcher fields
// directly. Order matters: a pad must have been opened by a frame before it can be pressed, and an
// input's frame must run before the texts are read.
constexpr const char* kKeyboardHint = "Q/E Tab - Arrows - F5 Play";
constexpr const char* kXboxHint = "LB/RB Tab - D-Pad - Start Play";
constexpr const char* kPlayStationHint = "L1/R1 Tab - D-Pad - Start Play";

struct PadModel {
    const char* name;
    Uint16 vendor;
    Uint16 product;
    // The type SDL must report for this vendor and product pair; the hint tests rest on it, so
    // VirtualPadsHaveTheTypesTheTestsRelyOn checks it.
    SDL_GamepadType type;
};

constexpr PadModel kXbox360{"Xbox 360", 0x045e, 0x028e, SDL_GAMEPAD_TYPE_XBOX360};
constexpr PadModel kXboxOne{"Xbox One", 0x045e, 0x0b13, SDL_GAMEPAD_TYPE_XBOXONE};
constexpr PadModel kPs4{"PS4", 0x054c, 0x09cc, SDL_GAMEPAD_TYPE_PS4};
constexpr PadModel kPs5{"PS5", 0x054c, 0x0ce6, SDL_GAMEPAD_TYPE_PS5};
constexpr PadModel kSwitchPro{"Switch Pro", 0x057e, 0x2009, SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_PRO};

// Attaches a virtual pad and runs a frame so the loop opens it.
SDL_JoystickID attachPad(OffscreenLauncher& app, const PadModel& model)
{
    const SDL_JoystickID id = attachVirtualPad(model.vendor, model.product, nullptr);
    app.frames(1);
    return id;
}

// Presses and releases the north face button, which has no action of its
// own: it only marks the input as coming from a controller.
void pressNorth(OffscreenLauncher& app, SDL_JoystickID id)
{
    // SDL finds a joystick by id only while it is open, so this yields null unless attachPad's
    // frame has run.
    SDL_Joystick* joystick = SDL_GetJoystickFromID(id);
    ASSERT_NE(joystick, nullptr);
    SDL_SetJoystickVirtualButton(joystick, SDL_GAMEPAD_BUTTON_NORTH, true);
    // The virtual button is sampled when SDL updates its joysticks. Without a frame between press
    // and release, the loop would see no change at all.
    app.frames(1);
    SDL_SetJoystickVirtualButton(joystick, SDL_GAMEPAD_BUTTON_NORTH, false);
    app.frames(1);
}

TEST_F(ScreenTest, VirtualPadsHaveTheTypesTheTestsRelyOn)
{
    for (const PadModel& model : {kXbox360, kXboxOne, kPs4, kPs5, kSwitchPro}) {
        SCOPED_TRACE(model.name);
        const SDL_JoystickID id = attachPad(app, model);
        SDL_Gamepad* pad = SDL_GetGamepadFromID(id);
        // A non-null pad also proves that the loop itself opened it, as the test never does.
        ASSERT_NE(pad, nullptr);
        EXPECT_EQ(SDL_GetGamepadType(pad), model.type);
        SDL_DetachVirtualJoystick(id);
        // Lets the loop handle the removal before the next model is attached.
        app.frames(1);
    }
}

TEST_F(ScreenTest, KeyboardHintUntilControllerInput)
{
    const SDL_JoystickID id = attachPad(app, kXbox360);
    // A pad that is merely connected leaves the keyboard words in place; it takes a button press
    // to switch them.
    EXPECT_EQ(hintText(l), kKeyboardHint);
    pressNorth(app, id);
    EXPECT_TRUE(l.usingGamepad);
    EXPECT_EQ(hintText(l), kXboxHint);
}

struct PadSet {
    const char* name;
    std::vector<PadModel> pads;
    // Must be below pads.size(), as it is used unchecked.
    size_t pressed; // index of the pad whose button is pressed
    const char* hint;
};

TEST_F(ScreenTest, ControllerHintNamesTheShouldersByFamily)
{
    const PadSet sets[] = {
        {"Xbox 360", {kXbox360}, 0, kXboxHint},
        {"Xbox One", {kXboxOne}, 0, kXboxHint},
        {"PS4", {kPs4}, 0, kPlayStationHint},
        {"PS5", {kPs5}, 0, kPlayStationHint},
        {"Nintendo gets the Xbox words", {kSwitchPro}, 0, kXboxHint},
        {"Xbox and PS4, Xbox used", {kXbox360, kPs4}, 0, kPlayStationHint},
        {"Xbox and PS4, PS4 used", {kXbox360, kPs4}, 1, kPlayStationHint},
    };
    for (const PadSet& set : sets) {
        SCOPED_TRACE(set.name);
        std::vector<SDL_JoystickID> ids;
        for (const PadModel& model : set.pads) {
            ids.push_back(attachPad(app, model));
        }
        // The ids were pushed in the order of set.pads, so one index fits both.
        pressNorth(app, ids[set.pressed]);
        EXPECT_EQ(hintText(l), set.hint);
        for (const SDL_JoystickID id : ids) {
            SDL_DetachVirtualJoystick(id);
        }
        app.frames(1);
        // Controller words stay after the pads are gone, in the Xbox form.
        EXPECT_EQ(hintText(l), kXboxHint);
    }
}

TEST_F(ScreenTest, KeyPressOrClickBringsBackKeyboardWords)
{
    struct Input {
        const char* name;
        void (*push)(OffscreenLauncher&);
    };
    const Input inputs[] = {
        {"key press", [](OffscreenLauncher& a) { a.pushKey(SDLK_X); }},
        {"click on the header", [](OffscreenLauncher& a) { a.pushClick(300, 5); }},
    };
    const SDL_JoystickID id = attachPad(app, kPs5);
    // Without a built game the label would ask for a disc or a build, and would not show whether
    // F5 is named.
    l.gameBuilt = true;
    // The pad stays attached for both passes, so the second pass also shows that a button press
    // brings the controller words back after keyboard use.
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        pressNorth(app, id);
        EXPECT_EQ(hintText(l), kPlayStationHint);
        EXPECT_EQ(primaryButtonLabel(l), "PLAY");
        input.push(app);
        app.frames(1);
        EXPECT_EQ(hintText(l), kKeyboardHint);
        EXPECT_EQ(primaryButtonLabel(l), "PLAY (F5)");
    }
}

TEST_F(ScreenTest, MouseMotionAndWheelKeepControllerWords)
{
    // Set by hand with no pad attached, which is why the Xbox wording is expected.
    l.usingGamepad = true;
    app.pushMotion(300, 200);
    app.pushWheel(-1);
    app.frames(1);
    EXPECT_EQ(hintText(l), kXboxHint);
}

TEST(SteamMode, ControllerWordsFromTheFirstFrame)
{
    TempDir root;
    markGameBuilt(root.path);
    setenv("SteamDeck", "1", 1);
    OffscreenLauncher app;
    const bool started = app.start(root.path);
    // Cleared before the assertion, because a failed ASSERT_TRUE returns at once and would leave
    // the variable set for later tests.
    unsetenv("SteamDeck");
    ASSERT_TRUE(started);
    app.frames(1);
    EXPECT_EQ(hintText(app.launcher), kXboxHint);
    EXPECT_EQ(primaryButtonLabel(app.launcher), "PLAY");
}

struct LabelCase {
    const char* name;
    bool built;
    const char* isoPath;
    bool installing;
    bool gamepad;
    const char* label;
};

// The cases fix an order of precedence: a built game gives PLAY, otherwise a chosen disc gives
// Build Game, and an empty path gives Choose ISO. An install in progress changes none of them.
TEST_F(ScreenTest, PrimaryButtonLabels)
{
    const LabelCase cases[] = {
        {"no disc", false, "", false, false, "Choose ISO"},
        {"disc chosen", false, "/d/disc2.iso", false, false, "Build Game"},
        {"disc chosen during install", false, "/d/disc2.iso", true, false, "Build Game"},
        {"built", true, "", false, false, "PLAY (F5)"},
        {"built, controller", true, "", false, true, "PLAY"},
        {"built during install", true, "", true, false, "PLAY (F5)"},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.name);
        l.gameBuilt = c.built;
        l.isoPath = c.isoPath;
        l.update.installing = c.installing;
        l.usingGamepad = c.gamepad;
        EXPECT_EQ(primaryButtonLabel(l), c.label);
    }
    // The launcher still holds the last case, built and installing, so this shows that a running
    // build outranks PLAY.
    RunningBuild build(l);
    EXPECT_EQ(primaryButtonLabel(l), "Working...");
}

} // namespace
