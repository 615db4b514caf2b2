// Controller input through virtual pads: buttons, held directions with the
// repeat delay and interval, several pads at once, and window focus.
#include <gtest/gtest.h>

#include <memory>

#include "app/loop.h"
#include "built_launcher.h"
#include "core/launcher.h"
#include "offscreen_launcher.h"
#include "settings/catalogue.h"

namespace {

// Drives virtual SDL gamepads against a built launcher and checks the tab, the focused row, the
// choices, the status message and the exit code that result. A test sets a pad's buttons or axis,
// runs a frame so that the loop picks the change up, and then reads the launcher's state. Repeat
// timing comes from the fake clock, moved by hand between frames, so a frame run without an
// advance can move the focus only through a fresh direction. Pads are created inside the tests and
// need one frame before their input counts on being seen.
class ControllerTest : public BuiltLauncherTest {
  protected:
    // Stands still between advances, which lets a test tell 349 ms from 350 ms.
    FakeClock clock;

    // Presses and releases `button`, one frame each.
    void press(VirtualPad& pad, SDL_GamepadButton button)
    {
        pad.button(button, true);
        app.frames(1);
        pad.button(button, false);
        app.frames(1);
    }
};

// SDL returns a gamepad by id only once it has been opened, so a non-null result shows that the
// frame handled the added pad. An id of 0 is SDL's invalid id: the virtual pad could not be
// created.
TEST_F(ControllerTest, PadIsOpenedWhenAdded)
{
    VirtualPad pad;
    ASSERT_NE(pad.id, 0u) << SDL_GetError();
    app.frames(1);
    EXPECT_NE(SDL_GetGamepadFromID(pad.id), nullptr);
}

struct ButtonCase {
    const char* what;
    SDL_GamepadButton button;
    // Passed to select() as the starting focus: true begins in the rows, false in the tab list.
    // East and Back depend on it.
    bool startInRows;
    // Expected after the press; the test starts on tab 1, so 0 and 2 mean one step left or right.
    int32_t tab;
    bool contentFocus;
    // -1 is the value the test sets before the press, so it means the loop was not asked to end.
    int exitCode;
};

const ButtonCase kButtons[] = {
    {"South steps the selected setting", SDL_GAMEPAD_BUTTON_SOUTH, true, 1, true, -1},
    {"East leaves the rows", SDL_GAMEPAD_BUTTON_EAST, true, 1, false, -1},
    {"Back leaves the rows", SDL_GAMEPAD_BUTTON_BACK, true, 1, false, -1},
    {"East in the tab list quits", SDL_GAMEPAD_BUTTON_EAST, false, 1, false, 1},
    {"Back in the tab list quits", SDL_GAMEPAD_BUTTON_BACK, false, 1, false, 1},
    {"Start starts the built game", SDL_GAMEPAD_BUTTON_START, true, 1, true, 0},
    {"left shoulder: previous tab", SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, true, 0, true, -1},
    {"right shoulder: next tab", SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, true, 2, true, -1},
    {"North (the log viewer) leaves the selection", SDL_GAMEPAD_BUTTON_NORTH, true, 1, true, -1},
};

TEST_F(ControllerTest, ButtonTable)
{
    VirtualPad pad;
    app.frames(1);
    for (const ButtonCase& c : kButtons) {
        // One launcher and one pad serve the whole table, so the state a previous case changed,
        // such as an exit code of 1, is put back first.
        loop().exitCode = -1;
        select(1, 1, c.startInRows);
        // A known start for South: one step takes the choice from 1 to 2.
        l().choices[displayMode] = 1;
        l().statusMessage = plainMessage("old");
        l().usingGamepad = false;
        press(pad, c.button);
        EXPECT_EQ(l().tab, c.tab) << c.what;
        EXPECT_EQ(l().contentFocus, c.contentFocus) << c.what;
        EXPECT_EQ(loop().exitCode, c.exitCode) << c.what;
        EXPECT_TRUE(l().usingGamepad) << c.what;
        EXPECT_EQ(l().statusMessage, "") << c.what;
        if (c.button == SDL_GAMEPAD_BUTTON_SOUTH) {
            EXPECT_EQ(l().choices[displayMode], 2) << c.what;
        }
    }
}

TEST_F(ControllerTest, HeldDirectionRepeatsAfterDelay)
{
    VirtualPad pad;
    app.frames(1);
    select(1, 0);
    pad.button(SDL_GAMEPAD_BUTTON_DPAD_DOWN, true);
    app.frames(1);
    EXPECT_EQ(l().list.focus, 1) << "a fresh direction moves at once";
    EXPECT_TRUE(l().usingGamepad);

    // 349 ms falls one short of the delay; the next 1 ms reaches 350 and moves the focus from 1 to
    // 2.
    clock.advance(349);
    app.frames(1);
    EXPECT_EQ(l().list.focus, 1) << "nothing before the 350 ms delay";
    clock.advance(1);
    app.frames(1);
    EXPECT_EQ(l().list.focus, 2);
    clock.advance(119);
    app.frames(1);
    EXPECT_EQ(l().list.focus, 2) << "then one step per 120 ms";
    clock.advance(1);
    app.frames(1);
    EXPECT_EQ(l().list.focus, 3);
    clock.advance(120);
    app.frames(1);
    EXPECT_EQ(l().list.focus, 4);

    // Right while Down is held: horizontal wins and steps the choice.
    l().statusMessage = plainMessage("shown");
    // The focus is on row 4, the MSAA row. Its four choices wrap, so a start at 3 would expect 0.
    const int32_t msaaChoice = l().choices[msaa];
    pad.button(SDL_GAMEPAD_BUTTON_DPAD_RIGHT, true);
    app.frames(1);
    EXPECT_EQ(l().list.focus, 4);
    EXPECT_EQ(l().choices[msaa], (msaaChoice + 1) % 4);
    EXPECT_EQ(l().statusMessage, "") << "a fresh direction runs the input prologue";

    // Down was never released, so it becomes the direction again and the full 350 ms delay starts
    // over before the 120 ms steps.
    pad.button(SDL_GAMEPAD_BUTTON_DPAD_RIGHT, false);
    l().statusMessage = plainMessage("shown");
    app.frames(1); // back to Down: a new direction, moves at once
    EXPECT_EQ(l().list.focus, 5);
    clock.advance(350);
    app.frames(1);
    EXPECT_EQ(l().list.focus, 6);
    l().statusMessage = plainMessage("kept");
    clock.advance(120);
    app.frames(1);
    EXPECT_EQ(l().list.focus, 7);
    EXPECT_EQ(l().statusMessage, "kept") << "repeats do not clear the message";

    pad.button(SDL_GAMEPAD_BUTTON_DPAD_DOWN, false);
    app.frames(1);
    EXPECT_EQ(loop().heldX, 0);
    EXPECT_EQ(loop().heldY, 0);
}

TEST_F(ControllerTest, NewDirectionActsWithinTheDelay)
{
    VirtualPad pad;
    app.frames(1);
    select(1, 3);
    pad.button(SDL_GAMEPAD_BUTTON_DPAD_DOWN, true);
    app.frames(1);
    EXPECT_EQ(l().list.focus, 4);
    pad.button(SDL_GAMEPAD_BUTTON_DPAD_DOWN, false);
    pad.button(SDL_GAMEPAD_BUTTON_DPAD_UP, true);
    // Far less than the 350 ms delay, so the move from 4 back to 3 can't be a repeat.
    clock.advance(50);
    app.frames(1);
    EXPECT_EQ(l().list.focus, 3);
}

TEST_F(ControllerTest, StickPastThreshold)
{
    VirtualPad pad;
    app.frames(1);
    select(1, 3);
    // The threshold is exclusive: 16000 leaves the focus on 3, 16001 moves it to 4.
    pad.axis(SDL_GAMEPAD_AXIS_LEFTY, 16000);
    app.frames(1);
    EXPECT_EQ(l().list.focus, 3) << "exactly at the threshold is no direction";
    pad.axis(SDL_GAMEPAD_AXIS_LEFTY, 16001);
    app.frames(1);
    EXPECT_EQ(l().list.focus, 4);
    pad.axis(SDL_GAMEPAD_AXIS_LEFTY, 0);
    app.frames(1);
    pad.axis(SDL_GAMEPAD_AXIS_LEFTY, -20000);
    app.frames(1);
    EXPECT_EQ(l().list.focus, 3);
}

TEST_F(ControllerTest, LaterPadOverridesEarlierOne)
{
    VirtualPad first;
    VirtualPad second;
    app.frames(1);
    select(1, 4);
    first.button(SDL_GAMEPAD_BUTTON_DPAD_UP, true);
    app.frames(1);
    EXPECT_EQ(l().list.focus, 3) << "Up on the first pad, nothing on the second";
    // Up stays held on the first pad, so both pads report a direction in this frame.
    second.button(SDL_GAMEPAD_BUTTON_DPAD_DOWN, true);
    app.frames(1);
    EXPECT_EQ(l().list.focus, 4) << "Down on the second pad overrides Up on the first";
}

TEST_F(ControllerTest, LaterPadReplacesTheWholeDirection)
{
    VirtualPad first;
    VirtualPad second;
    app.frames(1);
    select(1, 4); // MSAA
    const int32_t msaaChoice = l().choices[msaa];
    // Merging the two pads would give Right and Up together; horizontal wins, so the choice would
    // step and the focus would stay on 4.
    first.button(SDL_GAMEPAD_BUTTON_DPAD_RIGHT, true);
    second.button(SDL_GAMEPAD_BUTTON_DPAD_UP, true);
    app.frames(1);
    EXPECT_EQ(l().list.focus, 3) << "the second pad's Up replaces the first pad's Right";
    EXPECT_EQ(l().choices[msaa], msaaChoice);
}

TEST_F(ControllerTest, NothingWithoutWindowFocus)
{
    VirtualPad pad;
    app.frames(1);
    select(1, 1);
    // The offscreen driver always gives its window focus, so the frame's
    // focus reading is handed in directly, as runFrame does.
    pad.button(SDL_GAMEPAD_BUTTON_DPAD_DOWN, true);
    app.frames(1);
    EXPECT_EQ(l().list.focus, 2);
    EXPECT_EQ(loop().heldY, 1);
    pollControllerDirections(l(), loop(), false);
    EXPECT_EQ(loop().heldY, 0) << "a held direction is released without focus";
    EXPECT_EQ(l().list.focus, 2);

    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
    event.gbutton.which = pad.id;
    event.gbutton.button = SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER;
    event.gbutton.down = true;
    l().statusMessage = plainMessage("kept");
    handleEvent(l(), loop(), event, false);
    EXPECT_EQ(l().tab, 1) << "buttons are ignored without focus";
    EXPECT_EQ(l().statusMessage, "kept");
    // The same event with focus moves from tab 1 to 2, which shows that the focus argument alone
    // held it back before.
    handleEvent(l(), loop(), event, true);
    EXPECT_EQ(l().tab, 2);
}

TEST_F(ControllerTest, RemovedPadIsClosed)
{
    auto pad = std::make_unique<VirtualPad>();
    // Copied out now, because the pad object is gone by the time the id is looked up again.
    const SDL_JoystickID id = pad->id;
    app.frames(1);
    ASSERT_NE(SDL_GetGamepadFromID(id), nullptr);
    pad.reset();
    app.frames(1);
    EXPECT_EQ(SDL_GetGamepadFromID(id), nullptr);
}

} // namespace
