#include "core/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace {

const FileReplaceCalls kSystemCalls = {::fsync, ::rename};
const FileReplaceCalls* gCalls = &kSystemCalls;

std::optional<Failure> writeAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t put = write(fd, text.data(), text.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            return lastSystemFailure();
        }
        if (put == 0) {
            return failureSaying("the file system took no more bytes");
        }
        text.remove_prefix(static_cast<size_t>(put));
    }
    return std::nullopt;
}

// Creates the temporary file afresh. O_EXCL with O_NOFOLLOW never opens
// what is already there, so a link planted at that path cannot redirect
// the write. Whatever is there (a link, or a file left by a save that was
// cut short) is removed itself, never followed, and the creation tried
// once more; a directory there is left alone and fails the save.
Result<int> createTemporary(const std::string& path, mode_t mode)
{
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = open(path.c_str(), kFlags, mode);
    if (fd < 0 && errno == EEXIST) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0) {
            return failed<int>(lastSystemFailure());
        }
        if (S_ISDIR(info.st_mode)) {
            return failed<int>(failureSaying(path.substr(path.rfind('/') + 1) + " is a directory"));
        }
        if (unlink(path.c_str()) != 0) {
            return failed<int>(lastSystemFailure());
        }
        fd = open(path.c_str(), kFlags, mode);
    }
    if (fd < 0) {
        return failed<int>(lastSystemFailure());
    }
    return succeeded(fd);
}

} // namespace

std::string directoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

// Makes the rename itself durable. A file system that cannot flush a
// directory (EINVAL) has nothing to flush.
std::optional<Failure> syncDirectory(const std::string& dir)
{
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return lastSystemFailure();
    }
    std::optional<Failure> failure;
    if (gCalls->fsync(fd) != 0 && errno != EINVAL) {
        failure = lastSystemFailure();
    }
    close(fd);
    return failure;
}

// The first failure of the steps that write the temporary file, each one
// taken only when those before it went well.
std::optional<Failure> writeTemporary(int fd, const std::string& text,
                                      std::optional<mode_t> keepMode)
{
    if (keepMode && fchmod(fd, *keepMode) != 0) {
        return lastSystemFailure();
    }
    if (std::optional<Failure> failure = writeAll(fd, text)) {
        return failure;
    }
    if (gCalls->fsync(fd) != 0) {
        return lastSystemFailure();
    }
    return std::nullopt;
}

} // namespace

// Writes `text` beside `path` and renames it over `path`, so a failure at
// any point leaves either the old file or the new one, never half of one.
// The data is flushed before the rename and the directory after it: some
// file systems do not order a rename after the data, and a power cut would
// then leave an empty file. `keepMode` is the replaced file's permission
// bits; a new file gets the umask's.
std::optional<Failure> replaceFile(const std::string& path, const std::string& text,
                                   std::optional<mode_t> keepMode)
{
    const std::string tempPath = path + ".tmp";
    // Created no more open than the final mode, then set to it exactly
    // (the umask may have narrowed it).
    const Result<int> created = createTemporary(tempPath, keepMode.value_or(0666));
    if (!created.ok()) {
        return created.failure;
    }
    std::optional<Failure> failure = writeTemporary(created.value, text, keepMode);
    // A full disk may show only at the close, on file systems that write late.
    if (close(created.value) != 0 && !failure) {
        failure = lastSystemFailure();
    }
    if (!failure && gCalls->rename(tempPath.c_str(), path.c_str()) != 0) {
        failure = lastSystemFailure();
    }
    if (failure) {
        unlink(tempPath.c_str());
        return failure;
    }
    return syncDirectory(directoryOf(path));
}

// Follows `path` while it is a symbolic link, so that a settings file kept
// elsewhere is replaced where it lives. A link whose target does not exist
// yet resolves to that target, which the save then creates. A loop stops

void setFileReplaceCalls(const FileReplaceCalls* calls)
{
    gCalls = calls != nullptr ? calls : &kSystemCalls;
}
