// Row actions, the exit and play guards, and the primary button.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <string>

struct Launcher;

int activateRow(Launcher& launcher, int32_t row);
int primaryButton(Launcher& launcher);
int playGuard(Launcher& launcher);
int exitGuard(Launcher& launcher);
// The first exit request during a build arms the exit confirmation and
// says so; a second one within kConfirmMs quits (one sooner than
// kConfirmMinGapMs after the first does nothing).

// SIGHUP, SIGINT or SIGTERM: quit at once (a running build is stopped by
// the shutdown), unless an update is installing: that one finishes first,
// and the launcher ends when it has.
int quitSignalGuard(Launcher& launcher);
void openCommunityInvite(Launcher& launcher);
