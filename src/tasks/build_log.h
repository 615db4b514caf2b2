// Reading the end of the build log for the log viewer, and following it
// while a build writes it. Every read is bounded and nothing here can
// block the frame: only regular files are opened, without waiting.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/build_log_end.h"

// At most this many lines are held, and at most this many bytes of the log
// behind them, whichever limit is reached first.
constexpr size_t kLogLinesKept = 4000;
constexpr uint64_t kLogBytesKept = 4 << 20;
// The log is read from its end in pieces of this size.
constexpr size_t kLogChunkBytes = 64 << 10;
// A line is shown up to this many characters; a longer one is cut and
// ends in kLogCutMarker.
constexpr size_t kLogLineChars = 4096;
constexpr std::string_view kLogCutMarker = " [line cut]";

// One raw line of the log (without its line feed) as a terminal shows it:
// the text after its last carriage return (those ending the line, as in
// CRLF, do not count), tabs as spaces to the next multiple of 8 columns,
// colour and cursor sequences (ESC [ ... final byte) dropped, other control
// bytes and bytes that are not UTF-8 as "?".
std::string terminalLine(std::string_view raw);

// Reads the end of the log at `path`: the last kLogLinesKept lines or
// kLogBytesKept bytes, whichever is less, without reading what lies before.
// A log that cannot be shown gives no lines and a failure that says why.
BuildLogEnd readBuildLogEnd(const std::string& path);

// Adds what has been written to the log since the last read. A log that was
// truncated or replaced (a new build) is read again from its end; one that
// disappeared keeps its lines and gets a failure.
void followBuildLog(BuildLogEnd& tail, const std::string& path);

// followBuildLog in two halves, so that the file is read off the frame: what
// a follow needs to know of the lines held, what it read of the file, and
// the lines brought up to date with that.
struct LogFollowFrom {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t readTo = 0;
    bool hasLines = false;
    bool hasFailure = false;
};
struct LogFollowRead {
    enum class Kind {
        unchanged, // nothing new
        problem,   // the log cannot be read now: `failure` says why
        fresh,     // read again from its end: `fresh`
        more,      // `bytes` follow what was read, the file now `size` long
    };
    Kind kind = Kind::unchanged;
    std::optional<Failure> failure;
    BuildLogEnd fresh;
    std::string bytes;
    uint64_t size = 0;
};
LogFollowFrom followFrom(const BuildLogEnd& tail);
LogFollowRead readLogFollow(const LogFollowFrom& from, const std::string& path);
void applyLogFollow(BuildLogEnd& tail, LogFollowRead&& read);

// The build log, under the game root: the one spelling of its path.
inline constexpr char kBuildLogName[] = "private/build.log";
// The log path under a game root.
std::string buildLogPath(const std::string& gameRoot);
