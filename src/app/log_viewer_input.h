// The build log viewer's input: opening and closing it, scrolling, copying,
// and following the log while it is open.
#pragma once

#include <SDL3/SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct Launcher;

// How often an open viewer looks for new lines.
constexpr uint64_t kLogFollowMs = 250;
// The most lines a copy puts on the clipboard.
constexpr int32_t kLogCopyLines = 200;

// Reads the end of the log and shows it, at its end. An open viewer stays
// as it is.
void openLogViewer(Launcher& launcher);
void closeLogViewer(Launcher& launcher);
// Copies the lines shown, at most kLogCopyLines ending with the last one on
// screen, to the clipboard, and says so in the status message.
void copyLogLines(Launcher& launcher);
// What copying says: nothing to copy, the clipboard refused (with the
// system's reason), or how many lines were copied.
constexpr const char* kNothingToCopyMessage = "No log lines to copy";
std::string clipboardFailedMessage(std::string_view reason);
std::string copiedLinesMessage(size_t lines);
// Once per frame: reads what the log gained, at most every kLogFollowMs.
void pollLogViewer(Launcher& launcher);

// Handles the input of an open viewer through the navigation table.
// Returns false for the events the ordinary handling takes on (quit
// requests, play and fullscreen, the sidebar, the progress panel's buttons,
// mouse motion for the launcher's own hover).
bool handleLogViewerEvent(Launcher& launcher, const SDL_Event& event, bool windowFocused);
// A controller direction while the viewer is open: up and down scroll.
void logViewerNavigate(Launcher& launcher, int32_t dx, int32_t dy);
