// The frame loop and everything that turns input into launcher state.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <vector>

struct Launcher;

// Values the entry function keeps for the loop, outside the Launcher record.
struct LoopState {
    int exitCode = -1;
    bool fullscreen = false;
    int32_t heldX = 0;
    int32_t heldY = 0;
    uint64_t repeatAt = 0;
};

constexpr float kWheelStep = 36;
constexpr int16_t kStickThreshold = 16000;
constexpr uint64_t kRepeatDelayMs = 350;
constexpr uint64_t kRepeatIntervalMs = 120;

void navigate(Launcher& launcher, int32_t dx, int32_t dy);
void toggleFullscreen(Launcher& launcher, LoopState& loop);
void changeTab(Launcher& launcher, int32_t step);
// What every deliberate input (a key, a click, a controller button or a
// fresh stick direction) does before its own action: notes whether it came
// from a controller (the hints and button labels follow), clears the last
// status message, and disarms a Reset Defaults whose confirmation window
// has passed. Mouse motion and the wheel are not deliberate in this sense.
void inputPrologue(Launcher& launcher, bool fromGamepad);

void handleEvent(Launcher& launcher, LoopState& loop, SDL_Event& event, bool windowFocused);
void pollControllerDirections(Launcher& launcher, LoopState& loop, bool windowFocused);
// One pass of the frame loop: events, controller directions, task polls and
// (while the loop goes on) the frame.
void runFrame(Launcher& launcher, LoopState& loop);
void runMainLoop(Launcher& launcher, LoopState& loop);
