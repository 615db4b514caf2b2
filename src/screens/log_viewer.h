// The build log viewer, shown in place of the tab content (or over the disc
// picker): a heading with what is shown and a Close button, then the log's
// last lines, newest at the bottom, on the launcher's list view. Opening and
// closing it, scrolling, copying, and following the log while it is open.
// The header, sidebar and footer stay as on every screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/message.h"

#include "core/list_view.h"
#include "core/log_viewer_state.h"
#include "screens/screen.h"

struct Launcher;

// How often an open viewer looks for new lines.
constexpr uint64_t kLogFollowMs = 250;
// The most lines a copy puts on the clipboard.
constexpr int32_t kLogCopyLines = 200;

// The viewer's row of the table of screens.
extern const Screen kLogViewerScreen;

// Reads the end of the log and shows it, at its end. An open viewer stays
// as it is.
void openLogViewer(Launcher& launcher);
void closeLogViewer(Launcher& launcher);
// Copies the lines shown, at most kLogCopyLines ending with the last one on
// screen, to the clipboard, and says so in the status message.
void copyLogLines(Launcher& launcher);
// What copying says: nothing to copy, the clipboard refused (with the
// system's reason), or how many lines were copied.
Message clipboardFailedMessage(std::string_view reason);
Message copiedLinesMessage(size_t lines);
// Once per frame: reads what the log gained, at most every kLogFollowMs.
void pollLogViewer(Launcher& launcher);
// Whether the open viewer's read of the log (its first or a follow) has
// gone kFolderAnswerMs without an answer, as its last poll found: the viewer
// then says that the game folder is not answering in place of its heading
// (or of its lines, before any came), and so does the footer, until the
// read answers.
bool logViewerSilent(const LogViewer& viewer);

// Characters of a row: lines wider than this wrap onto the next rows.
size_t logColumns();
// Rows the viewer shows at once in the launcher's state (the progress panel
// of a running build takes the bottom of the band).
int32_t logPageRows(const Launcher& launcher);
// The viewer's rows as lines of the list view, for this frame: a band of
// whole rows.
ListLines logListLines(const Launcher& launcher);
// The row at the top of the view.
int32_t logTopRow(const LogViewer& viewer);
// The row at the bottom of the view (-1 when there are none).
int32_t logBottomRow(const LogViewer& viewer, const ListLines& lines);

// Recomputes how far the view can scroll; while it follows the end it
// stays there.
void settleLogView(LogViewer& viewer, const ListLines& lines);
// Scrolls by `rows` (negative: up); reaching the end follows it again.
void scrollLogRows(LogViewer& viewer, const ListLines& lines, int32_t rows);

// Breaks every line of `log` into rows of at most `columns` characters; the
// rows that continue a line hold two characters fewer, as they are indented.
void wrapLogRows(const BuildLogEnd& log, size_t columns, std::vector<LogRow>& rows);
// Wraps the viewer's log again when it has changed since, keeping the view
// at the end while it follows, and otherwise on the line it showed at top.
void refreshLogRows(LogViewer& viewer, const ListLines& lines);

// What the heading says is shown: "last 4,000 lines of 1.0 GiB", "all 12
// lines of 640 B", or what keeps the log from being shown.
std::string logHeaderText(const BuildLogEnd& log, int32_t language);
// The footer's hint and description while the viewer is open.
std::string logHintText(const Launcher& launcher);
std::string logDescriptionText(const Launcher& launcher);

// Paints the viewer and writes its hit areas.
void drawLogViewer(Launcher& launcher);
