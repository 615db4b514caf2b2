// The end of the build log as the launcher holds it for the log viewer:
// plain data, filled and followed by tasks/build_log.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/failure.h"

// One line of the log as a terminal shows it.
struct LogLine {
    std::string text;
    uint64_t rawBytes = 0; // bytes of the log it stands for, its line feed included
};

struct BuildLogEnd {
    // Oldest first; the last one may still be growing (see `pending`).
    std::vector<LogLine> lines;
    uint64_t rawBytes = 0; // sum of the lines' rawBytes
    // Bytes of the last line that no line feed has ended yet; its display
    // is lines.back() while it is not empty.
    std::string pending;
    uint64_t fileSize = 0;  // size of the log at the last read
    uint64_t readTo = 0;    // offset of the first byte not read yet
    bool wholeFile = false; // the lines start at the log's first byte
    uint64_t device = 0;    // the file read, to notice a log replaced under it
    uint64_t inode = 0;
    // Why the log cannot be shown, or what happened to it since it was
    // read; nothing when all is well.
    std::optional<Failure> failure;
    // Counts every change of `lines`, so that views built from them know
    // when to build again.
    uint64_t version = 0;
    // How many lines were dropped from the front since the log was read
    // from its end: a line's place in `lines` plus this names it across
    // follows (a view keeps its place by it).
    uint64_t droppedLines = 0;
};
