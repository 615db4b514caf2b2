// Free space of the file system that holds the game: checked before a
// build starts and watched while it runs.
#pragma once

#include <cstdint>
#include <string>

#include "core/message.h"
#include "core/util.h"

// Under this much free space a running build is about to fail.
constexpr uint64_t kDiskAlmostFullBytes = 64ull << 20;

// The bytes an ordinary user may still write on the file system holding
// `path`; false when the file system cannot tell.
bool freeBytesAt(const std::string& path, uint64_t* bytes);
// `bytes` in decimal units with one decimal, as disc and drive sizes are
// given: "850.0 MB", "1.2 GB".
inline std::string storageText(uint64_t bytes)
{
    return sizeText(bytes, SizeUnits::decimal);
}

// The size of the regular file at `path`; false when it is not one.
bool imageFileSize(const std::string& path, uint64_t* bytes);
// What the first Build Game press says when the game folder has less free
// space than the disc image: both sizes, and what to do. A second press
// within kConfirmMs builds anyway.
Message lowSpaceRefusal(uint64_t freeBytes, uint64_t imageBytes);
// Whether the game folder's file system is nearly full; false when unknown.
bool diskAlmostFull(const std::string& gameRoot);
// Whether a failed build ran out of space: the file system is nearly full
// now, or the log's last line says so.
bool buildFailedOnFullDisk(const std::string& gameRoot, const std::string& lastLogLine);
