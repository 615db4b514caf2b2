// Between two turns of a visible frame loop: the frame is presented only
// when it changed, so the loop waits for the next event, or for the
// nearest moment at which the picture or a task needs a turn.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>

#include "app/task_table.h"

struct Launcher;

// The longest wait between two turns of a visible window. Every moment
// that changes the picture has its own deadline (see the table in
// turn_wait.cpp); this bound only makes sure that one a future change
// forgets to name still shows, late by at most this much.
constexpr uint64_t kLongestTurnWaitMs = 250;

// Notes an event that may have spoiled the window's picture (an expose, a
// new size or scale, a lost render target; any event while the window is
// hidden): the next frame is presented even when it draws what the last
// one drew.
void noteSpoiledPicture(Launcher& launcher, bool windowHidden, const SDL_Event& event);

// Milliseconds from `now` until the next turn is due, at most
// kLongestTurnWaitMs; 0 when one is due already. Deadlines at or before
// the start of the last turn were seen by that turn.
uint64_t nextTurnDelayMs(const Launcher& launcher, const TurnTimes& turn, uint64_t now);
