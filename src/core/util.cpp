#include "core/util.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

std::string utf8Prefix(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes) {
        return std::string(text);
    }
    size_t cut = maxBytes;
    // Move back while the byte just behind the cut continues a sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return std::string(text.substr(0, cut));
}

std::string countText(uint64_t n)
{
    std::string digits = std::to_string(n);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) {
        digits.insert(static_cast<size_t>(i), ",");
    }
    return digits;
}

std::string fileNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string lastNonBlankLine(std::string_view text)
{
    const size_t last = text.find_last_not_of(" \r\n");
    if (last == std::string_view::npos) {
        return {};
    }
    text = text.substr(0, last + 1);
    const size_t lineFeed = text.rfind('\n');
    return std::string(lineFeed == std::string_view::npos ? text : text.substr(lineFeed + 1));
}

size_t utf8SequenceLength(std::string_view text, size_t i)
{
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    unsigned minimum = 0;
    unsigned code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (c & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < minimum || code > 0x10FFFF || surrogate ? 0 : length;
}

void dropLeadingContinuationBytes(std::string& text)
{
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
    return SDL_GetPathInfo(path.c_str(), nullptr);
}

namespace {
bool endsWithNoCase(std::string_view text, std::string_view suffix)
{
    return text.size() > suffix.size() && SDL_strncasecmp(text.data() + text.size() - suffix.size(),
                                                          suffix.data(), suffix.size()) == 0;
}
} // namespace

bool hasDiscImageExtension(std::string_view name)
{
    return endsWithNoCase(name, ".iso") || endsWithNoCase(name, ".xiso");
}

int openRegularFile(const std::string& path, struct stat& info, int& error)
{
    error = 0;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (fstat(fd, &info) != 0) {
        error = errno;
    } else if (S_ISREG(info.st_mode)) {
        return fd;
    }
    close(fd);
    return -1;
}
