// The build log viewer, painted in place of the tab content: a heading
// with what is shown and a Close button, then the log's last lines, newest
// at the bottom. The header, sidebar and footer stay as on every screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/log_viewer.h"

struct Launcher;

// Characters of a row: lines wider than this wrap onto the next row.
size_t logColumns();
// Rows the viewer shows at once in the launcher's state (the progress panel
// of a running build takes the bottom of the band).
int32_t logPageRows(const Launcher& launcher);

// The top row that shows the log's last row at the bottom.
int32_t logLastTop(const LogViewer& viewer, int32_t pageRows);

// Breaks every line of `log` into rows of at most `columns` characters; the
// rows that continue a line hold two characters fewer, as they are indented.
void wrapLogRows(const BuildLogTail& log, size_t columns, std::vector<LogRow>& rows);
// Wraps the viewer's log again when it has changed since, keeping the view
// at the end while it follows, and otherwise on the line it showed at top;
// `pageRows` rows are shown at once.
void refreshLogRows(LogViewer& viewer, int32_t pageRows);

// What the heading says is shown: "last 4,000 lines of 1.0 GiB", "all 12
// lines of 640 B", or what keeps the log from being shown.
std::string logHeaderText(const BuildLogTail& log);
// The line of the heading's Close button and the viewer's other texts.
std::string logHintText(const Launcher& launcher);
std::string logDescriptionText(const Launcher& launcher);

// The Log button's label, with the key that opens the viewer on the device
// used last.
std::string logButtonLabel(const Launcher& launcher);

// Paints the viewer and writes its hit areas; the launcher's own rows and
// reset button are emptied, since they are hidden.
void drawLogViewer(Launcher& launcher);

// `n` with a comma between thousands: "4,000".
std::string countText(uint64_t n);
