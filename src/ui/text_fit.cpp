// Breaking the footer description into at most two lines that fit a pixel
// width in the 8-pixel debug font, with "..." when text is left over.
#include "ui/text_fit.h"

#include <cstdio>

#include "core/util.h"

namespace {

constexpr size_t kMaxLines = 2;
constexpr std::string_view kEllipsis = "...";

// Bytes per line: one 8-pixel cell per byte, never fewer than 5.
size_t lineCapacity(float width)
{
    return width > 40 ? static_cast<size_t>(width * 0.125f) : 5;
}

// Length of a hard cut through a word longer than the line. The cut goes
// back to the start of a UTF-8 sequence so neither line carries half a
// character; only a run of stray continuation bytes is cut where it falls.
size_t hardCutLength(std::string_view rest, size_t capacity)
{
    const size_t cut = utf8Prefix(rest, capacity).size();
    return cut > 0 ? cut : capacity;
}

void addEllipsis(std::string& line, size_t capacity)
{
    const size_t room = capacity - kEllipsis.size();
    if (line.size() > room) {
        line = utf8Prefix(line, room);
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    line += kEllipsis;
}

} // namespace

std::vector<std::string> wrapText(std::string_view text, float width)
{
    const size_t capacity = lineCapacity(width);
    const size_t n = text.size();
    std::vector<std::string> lines;
    size_t p = 0;
    while (lines.size() < kMaxLines) {
        const size_t s = text.find_first_not_of(' ', p);
        if (s == std::string_view::npos) {
            p = n;
            break;
        }
        if (n - s <= capacity) {
            lines.emplace_back(text.substr(s));
            p = n;
            break;
        }
        // The byte just past a full line may itself be the breaking space.
        const size_t q = text.rfind(' ', s + capacity);
        if (q != std::string_view::npos && q > s) {
            lines.emplace_back(text.substr(s, q - s));
            p = q;
        } else {
            const size_t cut = hardCutLength(text.substr(s), capacity);
            lines.emplace_back(text.substr(s, cut));
            p = s + cut;
        }
    }
    const bool leftOver = text.find_first_not_of(' ', p) != std::string_view::npos;
    if (leftOver && !lines.empty()) {
        addEllipsis(lines.back(), capacity);
    }
    return lines;
}

std::string displayText(std::string_view name)
{
    std::string shown;
    shown.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x80) {
            shown += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
            ++i;
            continue;
        }
        const size_t length = utf8SequenceLength(name, i);
        if (length == 0) {
            shown += '?';
            ++i;
        } else {
            shown.append(name.substr(i, length));
            i += length;
        }
    }
    return shown;
}

std::string tailFit(std::string_view text, size_t maxBytes)
{
    constexpr std::string_view kLead = "...";
    if (text.size() <= maxBytes) {
        return std::string(text);
    }
    if (maxBytes <= kLead.size()) {
        return std::string(kLead.substr(0, maxBytes));
    }
    std::string tail(text.substr(text.size() - (maxBytes - kLead.size())));
    dropLeadingContinuationBytes(tail);
    return std::string(kLead) + tail;
}
