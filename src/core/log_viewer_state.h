// The build log viewer's state: the log's end as read, the rows it wraps
// into at the viewer's width, and where the view stands. Plain data held in
// one Launcher field; the reading is tasks/build_log.cpp, the input and
// the painting screens/log_viewer.cpp.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/build_log_end.h"
#include "core/folder_job.h"
#include "core/list_view.h"
#include "core/message.h"

struct LogFollowRead;

// One row on screen: a piece of a log line that fits the viewer's width.
struct LogRow {
    uint32_t line = 0;  // index in BuildLogEnd::lines
    uint32_t start = 0; // byte range in that line's text
    uint32_t length = 0;
};

struct LogViewer {
    bool open = false;
    BuildLogEnd log;
    // `log` wrapped; rebuilt when log.version moves on.
    std::vector<LogRow> rows;
    uint64_t rowsVersion = UINT64_MAX;
    // The rows as lines of the launcher's list: its scroll is always a whole
    // number of rows. No line takes the focus or the hover.
    ListView list;
    // The view follows the log's end.
    bool atEnd = true;
    // log.droppedLines when the rows were built: the top row's line is
    // found again by it after more lines have pushed the oldest out.
    uint64_t droppedBefore = 0;
    uint64_t nextFollow = 0; // when the log is next read for new lines
    // The log is read off the frame: the read of its end when the viewer
    // opened, then one follow at a time; nullptr while none is under way.
    std::shared_ptr<FolderJob<BuildLogEnd>> opening;
    std::shared_ptr<FolderJob<LogFollowRead>> following;
    // The status message the opening input cleared (a build failure, say),
    // shown again on closing so that the screen comes back as it was;
    // dropped when a build started or ended meanwhile.
    Message savedStatus;
    bool buildRanAtOpen = false;
    uint64_t buildStartedAtOpen = 0;
    bool hoverClose = false;
};
