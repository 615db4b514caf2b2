// The frame loop and everything that turns input into launcher state.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <vector>

#include "core/navigation.h"

struct Launcher;

// Values the entry function keeps for the loop, outside the Launcher record.
struct LoopState {
    int exitCode = -1;
    bool fullscreen = false;
    int32_t heldX = 0;
    int32_t heldY = 0;
    uint64_t repeatAt = 0;
    // Frame pacing: vertical sync paces the loop where it is in force;
    // elsewhere the loop waits for the next frame's deadline itself.
    uint64_t frameIntervalNs = 0; // one refresh of the window's display
    bool paceByDelay = false;
    uint64_t nextFrameNs = 0;  // SDL_GetTicksNS deadline of the next frame
    uint64_t checkStartNs = 0; // start of the frames that test vsync
    int32_t checkFrames = 0;
};

constexpr float kWheelStep = 36;
constexpr int16_t kStickThreshold = 16000;
constexpr uint64_t kRepeatDelayMs = 350;
constexpr uint64_t kRepeatIntervalMs = 120;
// Refresh rate assumed when the display does not tell.
constexpr float kFallbackRefreshHz = 60;
// Frames over which a renderer that claims vsync must take at least half
// their refreshes' time, or the loop paces itself.
constexpr int32_t kVsyncCheckFrames = 30;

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
// Chooses how the loop is paced, once the renderer's vsync was asked for
// (`vsyncAccepted` is what SDL_SetRenderVSync returned).
void initFramePacing(LoopState& loop, SDL_Window* window, SDL_Renderer* renderer,
                     bool vsyncAccepted);
// Ends a frame: waits for the frame's deadline when the loop paces itself.
void paceFrame(LoopState& loop);
void runMainLoop(Launcher& launcher, LoopState& loop);
