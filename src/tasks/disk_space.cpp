/*
 * Queries free space and image size through POSIX calls, and judges a disk full by one threshold,
 * backed after a failed build by the log.
 */
#include "tasks/disk_space.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include "core/util.h"

// Blocks are counted in f_frsize units: 1000 blocks of 4096 give 4,096,000 bytes. On failure
// *bytes stays untouched.
bool freeBytesAt(const std::string& path, uint64_t* bytes)
{
    struct statvfs info {};
    if (statvfs(path.c_str(), &info) != 0) {
        return false;
    }
    *bytes = static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
    return true;
}

bool imageFileSize(const std::string& path, uint64_t* bytes)
{
    struct stat info {};
    // stat follows symbolic links, so a link to an image yields the image's own size.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    *bytes = static_cast<uint64_t>(info.st_size);
    return true;
}

Message lowSpaceRefusal(uint64_t freeBytes, uint64_t imageBytes)
{
    return {MessageId::lowSpace, {storageArg("free", freeBytes), storageArg("disc", imageBytes)}};
}

bool diskAlmostFull(const std::string& gameRoot)
{
    uint64_t freeBytes = 0;
    // Exactly 67,108,864 free bytes is not yet almost full.
    return freeBytesAt(gameRoot, &freeBytes) && freeBytes < kDiskAlmostFullBytes;
}

// The log line still counts when space was freed after the failure.
bool buildFailedOnFullDisk(const std::string& gameRoot, const std::string& lastLogLine)
{
    // The words of ENOSPC, which tools print after the file they could not
    // write.
    return diskAlmostFull(gameRoot) ||
           lastLogLine.find("No space left on device") != std::string::npos;
}
