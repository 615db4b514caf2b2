#include "core/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace {

const FileReplaceCalls kSystemCalls = {::fsync, ::rename};
const FileReplaceCalls* gCalls = &kSystemCalls;

bool writeAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t put = write(fd, text.data(), text.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<size_t>(put));
    }
    return true;
}

// Creates the temporary file afresh. O_EXCL with O_NOFOLLOW never opens
// what is already there, so a link planted at that path cannot redirect
// the write. Whatever is there (a link, or a file left by a save that was
// cut short) is removed itself, never followed, and the creation tried
// once more; a directory there is left alone and fails the save.
int createTemporary(const std::string& path, mode_t mode)
{
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = open(path.c_str(), kFlags, mode);
    struct stat info {};
    if (fd < 0 && errno == EEXIST && lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) &&
        unlink(path.c_str()) == 0) {
        fd = open(path.c_str(), kFlags, mode);
    }
    return fd;
}

// Makes the rename itself durable. A file system that cannot flush a
// directory (EINVAL) has nothing to flush.
bool syncDirectory(const std::string& dir)
{
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = gCalls->fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    return synced;
}

} // namespace

// Writes `text` beside `path` and renames it over `path`, so a failure at
// any point leaves either the old file or the new one, never half of one.
// The data is flushed before the rename and the directory after it: some
// file systems do not order a rename after the data, and a power cut would
// then leave an empty file. `keepMode` is the replaced file's permission
// bits; a new file gets the umask's.
bool replaceFile(const std::string& path, const std::string& text, std::optional<mode_t> keepMode)
{
    const std::string tempPath = path + ".tmp";
    // Created no more open than the final mode, then set to it exactly
    // (the umask may have narrowed it).
    const int fd = createTemporary(tempPath, keepMode.value_or(0666));
    if (fd < 0) {
        return false;
    }
    bool ok =
        (!keepMode || fchmod(fd, *keepMode) == 0) && writeAll(fd, text) && gCalls->fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || gCalls->rename(tempPath.c_str(), path.c_str()) != 0) {
        unlink(tempPath.c_str());
        return false;
    }
    return syncDirectory(directoryOf(path));
}

std::string directoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

void setFileReplaceCalls(const FileReplaceCalls* calls)
{
    gCalls = calls != nullptr ? calls : &kSystemCalls;
}
