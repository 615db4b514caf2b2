#include "tasks/build_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "core/util.h"

namespace {

constexpr unsigned char kEscape = 0x1B;
constexpr size_t kTabStop = 8;

// --- One line ----------------------------------------------------------------

// The bytes after the escape that a CSI sequence (ESC [ parameters
// intermediates final) takes, 0 when `text` at `i` does not hold one.
size_t csiLength(std::string_view text, size_t i)
{
    if (i + 1 >= text.size() || text[i + 1] != '[') {
        return 0;
    }
    for (size_t k = i + 2; k < text.size(); ++k) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        if (c >= 0x40 && c <= 0x7E) {
            return k - i;
        }
        if (c < 0x20 || c > 0x3F) {
            return 0; // not a parameter or intermediate byte
        }
    }
    return 0;
}

// U+0080 to U+009F, the C1 controls, encoded as two bytes.
bool isC1Control(std::string_view text, size_t i)
{
    return static_cast<unsigned char>(text[i]) == 0xC2 &&
           static_cast<unsigned char>(text[i + 1]) < 0xA0;
}

// The piece a terminal leaves visible: after the last carriage return, not
// counting those at the end of the line (CRLF line ends).
std::string_view visiblePiece(std::string_view raw)
{
    while (!raw.empty() && raw.back() == '\r') {
        raw.remove_suffix(1);
    }
    const size_t lastReturn = raw.rfind('\r');
    return lastReturn == std::string_view::npos ? raw : raw.substr(lastReturn + 1);
}

} // namespace

std::string terminalLine(std::string_view raw)
{
    const std::string_view text = visiblePiece(raw);
    std::string shown;
    shown.reserve(std::min(text.size(), kLogLineChars));
    size_t columns = 0;
    size_t i = 0;
    while (i < text.size() && columns < kLogLineChars) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\t') {
            const size_t to = std::min((columns / kTabStop + 1) * kTabStop, kLogLineChars);
            shown.append(to - columns, ' ');
            columns = to;
            ++i;
            continue;
        }
        if (c == kEscape) {
            if (const size_t skip = csiLength(text, i)) {
                i += skip + 1;
                continue;
            }
        }
        size_t length = c < 0x80 ? 1 : utf8SequenceLength(text, i);
        if (c < 0x20 || c == 0x7F || length == 0 || (length == 2 && isC1Control(text, i))) {
            shown += '?';
            length = std::max<size_t>(length, 1);
        } else {
            shown.append(text.substr(i, length));
        }
        i += length;
        ++columns;
    }
    if (i < text.size()) {
        shown += kLogCutMarker;
    }
    return shown;
}

namespace {

// --- The file ----------------------------------------------------------------

// How the messages name the log.
std::string shortPath()
{
    return kBuildLogName;
}

// Why an entry of this mode cannot be shown as a log.
std::string notAFileMessage(mode_t mode)
{
    const char* what = S_ISDIR(mode)                    ? "a folder"
                       : S_ISFIFO(mode)                 ? "a pipe"
                       : S_ISSOCK(mode)                 ? "a socket"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                                        : "not a regular file";
    return shortPath() + " is " + what + ", not a log file";
}

Failure unreadableLog(int error)
{
    return {shortPath() + " cannot be read: " + std::strerror(error), error};
}

// Checks what is at `path` without opening it: only a regular file (or a
// link to one) goes on.
std::optional<Failure> checkRegularLog(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISREG(info.st_mode)) {
            return std::nullopt;
        }
        return failureSaying(notAFileMessage(info.st_mode));
    }
    const int error = errno;
    struct stat link {};
    if (error == ENOENT && lstat(path.c_str(), &link) == 0) {
        return Failure{shortPath() + " is a link to a file that does not exist", error};
    }
    if (error == ENOENT) {
        return Failure{"No build log yet: " + shortPath() + " is written when a build starts",
                       error};
    }
    return unreadableLog(error);
}

// Opens the log for reading without waiting (a pipe or device put there
// between the check and the open must not hold the frame), and makes sure
// that what was opened is a regular file.
Result<OpenedFile> openLog(const std::string& path)
{
    if (std::optional<Failure> failure = checkRegularLog(path)) {
        return failed<OpenedFile>(std::move(*failure));
    }
    Result<OpenedFile> opened = openRegularFile(path);
    if (!opened.ok()) {
        const int error = opened.failure->error;
        opened.failure = error != 0 ? unreadableLog(error)
                                    : failureSaying(notAFileMessage(opened.value.info.st_mode));
    }
    return opened;
}

// Reads `length` bytes at `offset` into `out`; returns how many arrived
// (fewer when the file was cut short meanwhile, -1 on a read error).
ssize_t readAt(int fd, char* out, size_t length, uint64_t offset)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t got = pread(fd, out + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// --- Lines -------------------------------------------------------------------

void pushLine(BuildLogEnd& tail, std::string_view raw, uint64_t rawBytes)
{
    tail.lines.push_back({terminalLine(raw), rawBytes});
    tail.rawBytes += rawBytes;
}

// Drops the oldest lines beyond the limits.
void trimToLimits(BuildLogEnd& tail)
{
    size_t drop = 0;
    uint64_t bytes = tail.rawBytes;
    // The last line stays whatever its size: it is what the log says now.
    while (tail.lines.size() - drop > 1 &&
           (tail.lines.size() - drop > kLogLinesKept || bytes > kLogBytesKept)) {
        bytes -= tail.lines[drop].rawBytes;
        ++drop;
    }
    if (drop > 0) {
        tail.lines.erase(tail.lines.begin(), tail.lines.begin() + static_cast<ptrdiff_t>(drop));
        tail.droppedLines += drop;
        tail.rawBytes = bytes;
        tail.wholeFile = false;
    }
}

// When `bytes` end more lines than are kept, the lines before the last
// kLogLinesKept would only be built to be dropped: they and every line held
// are dropped at once, and `bytes` start after them.
void skipLinesBeyondTheLimit(BuildLogEnd& tail, std::string_view& bytes)
{
    const size_t feeds = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    if (feeds <= kLogLinesKept) {
        return;
    }
    size_t skip = feeds - kLogLinesKept;
    size_t at = 0;
    while (skip > 0) {
        at = bytes.find('\n', at) + 1;
        --skip;
    }
    // The held lines, less an unfinished one that the first skipped line ends.
    tail.droppedLines +=
        tail.lines.size() + (feeds - kLogLinesKept) - (tail.pending.empty() ? 0 : 1);
    tail.lines.clear();
    tail.rawBytes = 0;
    tail.pending.clear();
    tail.wholeFile = false;
    bytes.remove_prefix(at);
}

// Adds `bytes`, which continue the log after `tail.pending`, as lines.
void appendBytes(BuildLogEnd& tail, std::string_view bytes)
{
    skipLinesBeyondTheLimit(tail, bytes);
    if (!tail.pending.empty()) {
        // The unfinished line is shown already; it is taken back and
        // rebuilt with what follows it.
        tail.rawBytes -= tail.lines.back().rawBytes;
        tail.lines.pop_back();
    }
    std::string carried = std::move(tail.pending);
    tail.pending.clear();
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) {
            break;
        }
        const std::string_view piece = bytes.substr(start, end - start);
        if (carried.empty()) {
            pushLine(tail, piece, piece.size() + 1);
        } else {
            carried.append(piece);
            pushLine(tail, carried, carried.size() + 1);
            carried.clear();
        }
        start = end + 1;
    }
    carried.append(bytes.substr(start));
    if (!carried.empty()) {
        pushLine(tail, carried, carried.size());
        tail.pending = std::move(carried);
    }
    trimToLimits(tail);
    ++tail.version;
}

// How far back from `size` to read: stops once the window holds one line
// feed more than the lines kept (the first of them ends a line that began
// before the window), at the byte limit, or at the start of the file.
uint64_t windowStart(int fd, uint64_t size, std::string& buffer, bool& cutShort)
{
    const uint64_t limit = std::min<uint64_t>(size, kLogBytesKept);
    buffer.assign(static_cast<size_t>(limit), '\0');
    uint64_t start = size;
    size_t lineFeeds = 0;
    // A line feed that ends the file ends the last line and opens none.
    bool skipLast = true;
    while (start > size - limit && lineFeeds <= kLogLinesKept) {
        const uint64_t piece = std::min<uint64_t>(kLogChunkBytes, start - (size - limit));
        start -= piece;
        char* at = buffer.data() + (start - (size - limit));
        if (readAt(fd, at, static_cast<size_t>(piece), start) != static_cast<ssize_t>(piece)) {
            cutShort = true;
            break;
        }
        for (const char* p = at + piece; p-- > at;) {
            if (*p == '\n' && !(skipLast && start + (p - at) == size - 1)) {
                ++lineFeeds;
            }
        }
        skipLast = false;
    }
    buffer.erase(0, static_cast<size_t>(start - (size - limit)));
    return start;
}

} // namespace

std::string buildLogPath(const std::string& gameRoot)
{
    return gameRoot + "/" + kBuildLogName;
}

BuildLogEnd readBuildLogEnd(const std::string& path)
{
    BuildLogEnd tail;
    const Result<OpenedFile> opened = openLog(path);
    if (!opened.ok()) {
        tail.failure = opened.failure;
        return tail;
    }
    const int fd = opened.value.fd;
    const struct stat& info = opened.value.info;
    tail.device = static_cast<uint64_t>(info.st_dev);
    tail.inode = static_cast<uint64_t>(info.st_ino);
    const uint64_t size = static_cast<uint64_t>(std::max<off_t>(info.st_size, 0));
    std::string buffer;
    bool cutShort = false;
    uint64_t start = windowStart(fd, size, buffer, cutShort);
    close(fd);
    if (cutShort) {
        // Truncated while it was read (a build starting over): what was
        // read is of the old log; the next follow reads the new one.
        tail.failure = failureSaying(shortPath() + " was cut short while it was read");
        tail.fileSize = size;
        tail.readTo = size;
        return tail;
    }
    std::string_view bytes = buffer;
    if (start > 0) {
        // The first piece is the end of a line that began before the window.
        const size_t firstLineFeed = bytes.find('\n');
        if (firstLineFeed != std::string_view::npos && firstLineFeed + 1 < bytes.size()) {
            bytes.remove_prefix(firstLineFeed + 1);
            start += firstLineFeed + 1;
        }
    }
    tail.wholeFile = start == 0;
    appendBytes(tail, bytes);
    tail.fileSize = size;
    tail.readTo = size;
    return tail;
}

LogFollowFrom followFrom(const BuildLogEnd& tail)
{
    return {tail.device, tail.inode, tail.readTo, !tail.lines.empty(), tail.failure.has_value()};
}

LogFollowRead readLogFollow(const LogFollowFrom& from, const std::string& path)
{
    LogFollowRead read;
    const Result<OpenedFile> opened = openLog(path);
    if (!opened.ok()) {
        read.failure = opened.failure;
        struct stat entry {};
        if (from.hasLines && lstat(path.c_str(), &entry) != 0 && errno == ENOENT) {
            read.failure =
                Failure{shortPath() + " was removed; what was read before is shown", ENOENT};
        }
        read.kind = LogFollowRead::Kind::problem;
        return read;
    }
    const int fd = opened.value.fd;
    const struct stat& info = opened.value.info;
    const uint64_t size = static_cast<uint64_t>(std::max<off_t>(info.st_size, 0));
    const bool sameFile = static_cast<uint64_t>(info.st_dev) == from.device &&
                          static_cast<uint64_t>(info.st_ino) == from.inode;
    // Replaced, truncated, grown past what is kept, or recovered from a
    // problem: read its end afresh.
    if (!sameFile || size < from.readTo || size - from.readTo > kLogBytesKept || from.hasFailure) {
        close(fd);
        read.kind = LogFollowRead::Kind::fresh;
        read.fresh = readBuildLogEnd(path);
        return read;
    }
    if (size == from.readTo) {
        close(fd);
        return read;
    }
    read.bytes.assign(static_cast<size_t>(size - from.readTo), '\0');
    const ssize_t got = readAt(fd, read.bytes.data(), read.bytes.size(), from.readTo);
    close(fd);
    if (got <= 0) {
        read.bytes.clear();
        return read; // cut short meanwhile: the next follow sees the new size
    }
    read.bytes.resize(static_cast<size_t>(got));
    read.kind = LogFollowRead::Kind::more;
    read.size = size;
    return read;
}

void applyLogFollow(BuildLogEnd& tail, LogFollowRead&& read)
{
    switch (read.kind) {
    case LogFollowRead::Kind::unchanged:
        return;
    case LogFollowRead::Kind::problem:
        if (!tail.failure || tail.failure->reason != read.failure->reason) {
            tail.failure = std::move(read.failure);
            ++tail.version;
        }
        return;
    case LogFollowRead::Kind::fresh: {
        const uint64_t version = tail.version;
        tail = std::move(read.fresh);
        tail.version = version + 1;
        return;
    }
    case LogFollowRead::Kind::more:
        appendBytes(tail, read.bytes);
        tail.readTo += read.bytes.size();
        tail.fileSize = std::max(read.size, tail.readTo);
        return;
    }
}

void followBuildLog(BuildLogEnd& tail, const std::string& path)
{
    applyLogFollow(tail, readLogFollow(followFrom(tail), path));
}
