/*
 * Gathers independent helpers for wording sizes and counts, cutting text, hit testing, posting
 * events, reading the clock and opening files. The text helpers work on bytes and return new
 * strings, apart from dropLeadingContinuationBytes, which edits its argument. The state kept
 * between calls is the replaceable tick source, which ticksNow consults before it falls back to
 * SDL. openRegularFile hands an open descriptor to its caller on success and closes it on its
 * failure paths.
 */
#include "core/util.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string utf8Prefix(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes) {
        return std::string(text);
    }
    // The early return leaves maxBytes below text.size(), so text[cut] can be read. With "é" (C3
    // A9) and maxBytes 1, text[1] is a continuation byte, the cut moves to 0 and the result is
    // empty.
    size_t cut = maxBytes;
    // Move back while the byte just behind the cut continues a sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return std::string(text.substr(0, cut));
}

std::string countText(uint64_t n)
{
    const std::string digits = std::to_string(n);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left, itself included, are a multiple of
        // three: in "50000" that is i = 2, with three left. The i > 0 test keeps "400" from
        // starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            text += ',';
        }
        text += digits[i];
    }
    return text;
}

namespace {

struct SizeUnitRow {
    uint64_t base;
    std::array<const char*, 5> names; // from the first unit above bytes
    size_t count;
    size_t wholeBelow; // units before this one are said as whole numbers
    // For decimal units this is where "%.1f" would round up to 1000.0, so the step to the next
    // unit comes just before it.
    double carryAt;    // a value this large is said in the next unit
};

// clang-format off
// Indexed by SizeUnits.
constexpr SizeUnitRow kSizeUnits[] = {
    {1024, {"KiB", "MiB", "GiB"}, 3, 2, 1024.0},           // binary: whole KiB and MiB, then GiB with a decimal
    {1000, {"KB", "MB", "GB", "TB", "PB"}, 5, 0, 999.95},  // decimal: one decimal, "1.0 GB" rather than "1000.0 MB"
};
// clang-format on

} // namespace

std::string sizeText(uint64_t bytes, SizeUnits units)
{
    const SizeUnitRow& row = kSizeUnits[static_cast<size_t>(units)];
    char text[32];
    if (bytes < row.base) {
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
        return text;
    }
    double value = static_cast<double>(bytes) / static_cast<double>(row.base);
    uint64_t divisor = row.base;
    size_t unit = 0;
    // 999,960,000 bytes in decimal units go from 999960 KB to 999.96 MB, still at least 999.95,
    // and so end as "1.0 GB". In the last unit the number just grows.
    while (value >= row.carryAt && unit + 1 < row.count) {
        value /= static_cast<double>(row.base);
        divisor *= row.base;
        ++unit;
    }
    if (unit < row.wholeBelow) {
        // Integer division rounds down: 1,048,575 bytes stay "1023 KiB", where rounding the double
        // would print "1024 KiB".
        std::snprintf(text, sizeof text, "%llu %s",
                      static_cast<unsigned long long>(bytes / divisor), row.names[unit]);
    } else {
        std::snprintf(text, sizeof text, "%.1f %s", value, row.names[unit]);
    }
    return text;
}

std::string fileNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string lastNonBlankLine(std::string_view text)
{
    // Stripping the end first means a final line feed does not make the last line empty. Text
    // holding only these characters gives an empty string.
    const size_t last = text.find_last_not_of(" \r\n");
    if (last == std::string_view::npos) {
        return {};
    }
    text = text.substr(0, last + 1);
    const size_t lineFeed = text.rfind('\n');
    return std::string(lineFeed == std::string_view::npos ? text : text.substr(lineFeed + 1));
}

void dropLeadingContinuationBytes(std::string& text)
{
    // Text made up of continuation bytes alone ends up empty.
    size_t start = 0;
    while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        ++start;
    }
    text.erase(0, start);
}

bool pointInRect(float x, float y, const SDL_FRect& rect)
{
    return rect.w > 0 && rect.h > 0 && x >= rect.x && x < rect.x + rect.w && y >= rect.y &&
           y < rect.y + rect.h;
}

int32_t firstHit(const SDL_FRect* rects, size_t count, float x, float y)
{
    for (size_t i = 0; i < count; ++i) {
        if (pointInRect(x, y, rects[i])) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// The event carries the bare pointer, so what data1 points to must live until the event is
// handled. When this returns false no handler will see it, and releasing it stays with the caller.
bool postUserEvent(Sint32 code, void* data1)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_EVENT_USER;
    event.user.code = code;
    event.user.data1 = data1;
    return SDL_PushEvent(&event);
}

void printLauncherLine(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // vsnprintf uses up the va_list it is given, so the length is measured on a copy and `args` is
    // kept for the real formatting.
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) {
        // The extra byte is the string's own terminator slot, where vsnprintf writes its closing
        // NUL.
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    }
    va_end(args);
    // One write, so that the line reaches the terminal whole.
    std::fprintf(stderr, "launcher: %s\n", text.c_str());
}

namespace {
TickSource gTickSource = nullptr;
}

uint64_t ticksNow()
{
    return gTickSource ? gTickSource() : SDL_GetTicks();
}

void setTickSource(TickSource source)
{
    gTickSource = source;
}

bool pathExists(const std::string& path)
{
    // A plain stat, since looks at the game folder call it on a job's
    // thread, which makes no SDL call.
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

namespace {
bool endsWithNoCase(std::string_view text, std::string_view suffix)
{
    // The size test comes first because the subtraction would wrap around for a text shorter than
    // the suffix.
    return text.size() > suffix.size() && SDL_strncasecmp(text.data() + text.size() - suffix.size(),
                                                          suffix.data(), suffix.size()) == 0;
}
} // namespace

bool hasDiscImageExtension(std::string_view name)
{
    return endsWithNoCase(name, ".iso") || endsWithNoCase(name, ".xiso");
}

Result<OpenedFile> openRegularFile(const std::string& path)
{
    Result<OpenedFile> opened;
    // O_NOCTTY keeps a terminal opened by mistake from becoming the controlling one, and O_CLOEXEC
    // keeps the descriptor out of programs the launcher executes.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        opened.failure = lastSystemFailure();
        return opened;
    }
    if (fstat(fd, &opened.value.info) != 0) {
        opened.failure = lastSystemFailure();
    } else if (S_ISREG(opened.value.info.st_mode)) {
        opened.value.fd = fd;
        return opened;
    } else {
        opened.failure = failureSaying(S_ISDIR(opened.value.info.st_mode) ? std::strerror(EISDIR)
                                                                          : "not a regular file");
    }
    // Reached after a failed fstat or for something that is not a regular file. The failure is
    // recorded before this call, since close may change errno.
    close(fd);
    return opened;
}
