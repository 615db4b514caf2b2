// The codes of the launcher's own SDL_EVENT_USER events, in one place so
// that no two senders share a code.
#pragma once

#include <SDL3/SDL.h>

// The dialog's chosen path keeps code 0, as it always had.
constexpr Sint32 kIsoChosenCode = 0;
// The dialog failed; data1 holds a copy of SDL's error text (SDL_strdup).
constexpr Sint32 kIsoDialogFailedCode = 1;
// A disc search has new results waiting; the event carries nothing.
constexpr Sint32 kDiscSearchCode = 2;
// The dialog was closed without a choice; the event carries nothing.
constexpr Sint32 kIsoDialogClosedCode = 3;
// The look at a chosen disc path has answered; the event carries nothing.
constexpr Sint32 kPathCheckedCode = 4;
// A job on the game folder has answered (core/job.h); the event carries
// nothing.
constexpr Sint32 kFolderAnsweredCode = 5;
// Reads of what disc images are have results waiting; the event carries
// nothing.
constexpr Sint32 kDiscReadCode = 6;
// The disc check has answered; the event carries nothing (its progress is
// read by the clock, not posted).
constexpr Sint32 kDiscCheckedCode = 7;

// The bit of `code` in a set of codes (a task's wake codes).
constexpr uint32_t userEventBit(Sint32 code)
{
    return 1u << static_cast<uint32_t>(code);
}
