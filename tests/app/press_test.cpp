// One press per intent, through the real event path: a button press that
// the window system delivers twice (same button, same place, within a few
// milliseconds, no motion between) acts once, and a confirmation is
// answered only by a press at least kConfirmMinGapMs after the one that
// armed it. Keys and controller buttons are never taken for repeats.
#include <gtest/gtest.h>

#include <vector>

#include "app/loop.h"
#include "built_launcher.h"
#include "core/launcher.h"
#include "offscreen_launcher.h"
#include "settings/catalogue.h"

namespace {

// The Video tab's rows that the cases use, by position.
constexpr int32_t kSmaaPos = 5; // a switch: each press toggles it

enum class Act : uint8_t {
    click,    // a left press on the case's target
    moveAway, // the pointer moves 10 pixels off the target
    moveBack, // the pointer moves back onto the target
    stayPut,  // a motion report of the pointer where it already is
    enter,    // the Return key (Enter on the selected switch toggles it)
    padSouth, // the controller's A (likewise)
};

struct Step {
    Act act;
    uint64_t atUs; // after the first step, on the events' and the launcher's clocks
};

enum class Target : uint8_t { smaaSwitch, resetDefaults };

struct PressCase {
    const char* what;
    Target target;
    std::vector<Step> steps;
    int toggles;   // smaaSwitch: how many times the switch turns (1 to 3)
    bool restored; // resetDefaults: whether the tab's defaults came back
};

const PressCase kPresses[] = {
    // The window system's repeat of a click.
    {"one click toggles once", Target::smaaSwitch, {{Act::click, 0}}, 1, false},
    {"a click delivered twice 1.3 ms apart toggles once",
     Target::smaaSwitch,
     {{Act::click, 0}, {Act::click, 1300}},
     1,
     false},
    {"a repeat at 5 ms is still one click",
     Target::smaaSwitch,
     {{Act::click, 0}, {Act::click, 5000}},
     1,
     false},
    {"two clicks 10 ms apart are two",
     Target::smaaSwitch,
     {{Act::click, 0}, {Act::click, 10'000}},
     2,
     false},
    {"a pointer report where it already was does not part the repeat",
     Target::smaaSwitch,
     {{Act::click, 0}, {Act::stayPut, 500}, {Act::click, 1300}},
     1,
     false},
    {"a move between makes the second press the player's own",
     Target::smaaSwitch,
     {{Act::click, 0}, {Act::moveAway, 400}, {Act::moveBack, 800}, {Act::click, 1300}},
     2,
     false},
    {"a repeat is dropped once: a third press counts",
     Target::smaaSwitch,
     {{Act::click, 0}, {Act::click, 1000}, {Act::click, 2000}},
     2,
     false},
    {"a double click toggles twice",
     Target::smaaSwitch,
     {{Act::click, 0}, {Act::click, 40'000}},
     2,
     false},
    {"keys are never taken for repeats",
     Target::smaaSwitch,
     {{Act::enter, 0}, {Act::enter, 0}},
     2,
     false},
    {"nor are controller buttons",
     Target::smaaSwitch,
     {{Act::padSouth, 0}, {Act::padSouth, 0}},
     2,
     false},

    // The least gap between a confirmation's two presses.
    {"one click on Reset Defaults arms it", Target::resetDefaults, {{Act::click, 0}}, 0, false},
    {"a click on Reset Defaults delivered twice answers nothing",
     Target::resetDefaults,
     {{Act::click, 0}, {Act::click, 1300}},
     0,
     false},
    {"a double click on Reset Defaults is one intent",
     Target::resetDefaults,
     {{Act::click, 0}, {Act::click, 40'000}},
     0,
     false},
    {"a second click 299 ms after the first answers nothing",
     Target::resetDefaults,
     {{Act::click, 0}, {Act::click, 299'000}},
     0,
     false},
    {"a second click 300 ms after the first restores the tab",
     Target::resetDefaults,
     {{Act::click, 0}, {Act::click, 300'000}},
     0,
     true},
    {"a double click, then the click meant, restores the tab at 300 ms from the first",
     Target::resetDefaults,
     {{Act::click, 0}, {Act::click, 40'000}, {Act::click, 300'000}},
     0,
     true},
};

class PressTest : public BuiltLauncherTest {
  protected:
    SDL_FPoint targetOf(Target target)
    {
        const SDL_FRect r =
            target == Target::resetDefaults ? l().hits.resetRect : l().hits.chipRects[kSmaaPos][0];
        return {r.x + r.w / 2, r.y + r.h / 2};
    }

    void pushPadSouth(Uint64 timestampNs)
    {
        SDL_Event event;
        SDL_zero(event);
        event.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
        event.common.timestamp = timestampNs;
        event.gbutton.button = SDL_GAMEPAD_BUTTON_SOUTH;
        event.gbutton.down = true;
        SDL_PushEvent(&event);
    }

    void pushStep(const Step& step, SDL_FPoint at, Uint64 timestampNs)
    {
        switch (step.act) {
        case Act::click:
            app.pushClickStamped(at.x, at.y, timestampNs);
            return;
        case Act::moveAway:
            app.pushMotion(at.x + 10, at.y);
            return;
        case Act::moveBack:
        case Act::stayPut:
            app.pushMotion(at.x, at.y);
            return;
        case Act::enter:
            app.pushKey(SDLK_RETURN);
            return;
        case Act::padSouth:
            pushPadSouth(timestampNs);
            return;
        }
    }
};

TEST_F(PressTest, OnePressPerIntent)
{
    for (const PressCase& c : kPresses) {
        SCOPED_TRACE(c.what);
        select(1, kSmaaPos);
        l().choices = l().defaultChoices;
        l().choices[displayMode] = 0; // off its default, for Reset Defaults to restore
        l().statusMessage = {};
        disarm(l().resetConfirm);
        const SDL_FPoint at = targetOf(c.target);
        // The pointer comes to rest on the target before the first step,
        // as a player's does before clicking.
        app.pushMotion(at.x + 10, at.y);
        app.pushMotion(at.x, at.y);
        app.frames(1);

        const Uint64 startNs = SDL_GetTicksNS();
        FakeClock clock(SDL_GetTicks());
        const uint64_t startMs = clock.now;
        const int32_t smaaBefore = l().choices[smaa];
        // Steps less than 50 ms apart reach the launcher in one read of
        // the queue (as a window system's repeat does, and as a double
        // click does when a turn is slow), on one tick of its clock; the
        // others in a turn of their own.
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            if (i == 0 || step.atUs - c.steps[i - 1].atUs >= 50'000) {
                clock.now = startMs + step.atUs / 1000;
            }
            pushStep(step, at, startNs + step.atUs * 1000);
            if (i + 1 == c.steps.size() || c.steps[i + 1].atUs - step.atUs >= 50'000) {
                app.frames(1);
            }
        }
        // The first press always counts, so the switch's side tells one or
        // three toggles from two.
        EXPECT_EQ(l().choices[smaa] != smaaBefore, c.toggles % 2 == 1);
        EXPECT_EQ(l().choices[displayMode] == l().defaultChoices[displayMode], c.restored);
        if (c.target == Target::resetDefaults && !c.restored) {
            EXPECT_TRUE(confirmationArmed(l().resetConfirm, clock.now)) << "still armed";
            EXPECT_EQ(l().statusMessage, "Click Confirm Reset? again to restore defaults on Video");
        }
        EXPECT_EQ(loop().exitCode, -1);
    }
}

// SDL stamps an event when it reads it, and it reads nothing while the
// launcher is busy with the press before (a click that starts a build
// takes several milliseconds): a repeat that came meanwhile carries the
// time the launcher looked again, so the 5 ms count from then.
TEST(PressRepeat, TheLaunchersOwnWorkOnThePressIsNotCounted)
{
    constexpr Uint64 kMs = SDL_NS_PER_MS;
    struct Case {
        const char* what;
        Uint64 handled;   // when the launcher was done with the first press
        Uint64 turnEnded; // ... and had painted its turn
        bool sameRead;    // the second press comes out of the same read, before the turn ends
        Uint64 second;    // the second press's stamp
        bool repeated;
    };
    const Case kCases[] = {
        {"handled at once, a repeat 1.5 ms later", kMs / 10, kMs / 2, false, 1500 * 1000, true},
        {"handled in 7 ms, the repeat read right after", 7 * kMs, 8 * kMs, true, 7 * kMs + 200'000,
         true},
        {"its turn painted in 20 ms, the repeat read by the next wait", kMs, 20 * kMs, false,
         20 * kMs + 300'000, true},
        {"its turn painted in 20 ms, a press 26 ms in", kMs, 20 * kMs, false, 26 * kMs, false},
        {"its turn painted in 20 ms, a press 150 ms in", kMs, 20 * kMs, false, 150 * kMs, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const Uint64 start = 1'000'000'000;
        SDL_MouseButtonEvent press{};
        press.button = SDL_BUTTON_LEFT;
        press.x = 100;
        press.y = 50;
        press.timestamp = start;
        LastPress last;
        ASSERT_FALSE(pressRepeated(last, press));
        notePressSettled(last, start + c.handled, false);
        if (!c.sameRead) {
            notePressSettled(last, start + c.turnEnded, true);
            // The turns after it do not move it.
            notePressSettled(last, start + c.turnEnded + 100 * kMs, true);
        }
        press.timestamp = start + c.second;
        EXPECT_EQ(pressRepeated(last, press), c.repeated);
    }
}

} // namespace
