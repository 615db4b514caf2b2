// Replacing a file so that it is always whole: the settings file and the
// disc check's kept results are written this way.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "core/failure.h"

// Writes `text` to `path` through `path`.tmp (created afresh, never
// through a link left there), flushed, renamed over `path`, and the
// directory flushed. The first step that failed, and why; `path` then
// still holds the old file. `keepMode` is the permission bits to give the new file;
// none for the umask's.
std::optional<Failure> replaceFile(const std::string& path, const std::string& text,
                                   std::optional<mode_t> keepMode = std::nullopt);

// The part of `path` before its last "/" ("." when it has none).
std::string directoryOf(const std::string& path);

// The system calls whose order makes a replacement durable, replaceable so
// that tests can record and fail them. nullptr restores the system's own.
struct FileReplaceCalls {
    int (*fsync)(int fd);
    int (*rename)(const char* from, const char* to);
};
void setFileReplaceCalls(const FileReplaceCalls* calls);
