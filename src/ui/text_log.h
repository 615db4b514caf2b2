// The text log: every text the screen draws, written to a file one frame
// at a time (only frames whose texts differ from the last written one),
// so the end-to-end tests can read what the player sees. Off unless the
// LAUNCHER_TEXT_LOG environment variable names a file.
#pragma once

#include <optional>

#include "core/failure.h"

// Starts writing to `path` (appending; the file is created when missing);
// the failure says why it cannot be opened. Replaces drawText's observer.
std::optional<Failure> openTextLog(const char* path);
// Ends the frame being drawn: its texts are written when they changed.
void endTextLogFrame();
// Stops the log and closes its file.
void closeTextLog();
