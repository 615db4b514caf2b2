#include "tasks/disk_space.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdio>

bool freeBytesAt(const std::string& path, uint64_t* bytes)
{
    struct statvfs info {};
    if (statvfs(path.c_str(), &info) != 0) {
        return false;
    }
    *bytes = static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
    return true;
}

std::string storageText(uint64_t bytes)
{
    // Each unit up to a thousand of it, then the next one.
    constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB"};
    if (bytes < 1000) {
        return std::to_string(bytes) + " B";
    }
    double value = static_cast<double>(bytes) / 1000;
    size_t unit = 0;
    while (value >= 999.95 && unit + 1 < std::size(kUnits)) {
        value /= 1000;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

bool imageFileSize(const std::string& path, uint64_t* bytes)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    *bytes = static_cast<uint64_t>(info.st_size);
    return true;
}

std::string lowSpaceRefusal(uint64_t freeBytes, uint64_t imageBytes)
{
    return "Only " + storageText(freeBytes) +
           " free in the game folder, less than the disc image (" + storageText(imageBytes) +
           "). Press Build Game again to build anyway";
}

bool diskAlmostFull(const std::string& gameRoot)
{
    uint64_t freeBytes = 0;
    return freeBytesAt(gameRoot, &freeBytes) && freeBytes < kDiskAlmostFullBytes;
}

bool buildFailedOnFullDisk(const std::string& gameRoot, const std::string& lastLogLine)
{
    // The words of ENOSPC, which tools print after the file they could not
    // write.
    return diskAlmostFull(gameRoot) ||
           lastLogLine.find("No space left on device") != std::string::npos;
}
