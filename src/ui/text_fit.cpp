// Breaking a text into lines that fit a pixel width in the 8-pixel debug
// font, one cell per code point, with "..." when text is left over.
#include "ui/text_fit.h"

#include <algorithm>
#include <utility>

#include "core/text_cells.h"
#include "core/util.h"

namespace {

constexpr std::string_view kEllipsis = "...";
// A word longer than this is a name, which may be shortened; no word of a
// sentence the launcher says is this long.
constexpr size_t kLongestWord = 12;
// A name is never shortened below this: its start, the gap and its end
// stay readable.
constexpr size_t kShortestName = 9;
// How many names of one sentence are shortened before it is given up.
constexpr int kNamesShortened = 4;

// Cells per line, never fewer than 5.
size_t lineCapacity(float width)
{
    return width > 40 ? static_cast<size_t>(width * 0.125f) : 5;
}

void addEllipsis(std::string& line, size_t capacity)
{
    const size_t room = capacity - kEllipsis.size();
    if (textCells(line) > room) {
        line = cellPrefix(line, room);
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    line += kEllipsis;
}

} // namespace

WrappedText breakLines(std::string_view text, float width, size_t maxLines)
{
    const size_t capacity = lineCapacity(width);
    const std::vector<size_t> at = cellStarts(text);
    const size_t n = at.size() - 1; // cells
    auto isSpace = [&](size_t cell) { return text[at[cell]] == ' '; };
    WrappedText out;
    size_t p = 0; // a cell
    while (out.lines.size() < maxLines) {
        size_t s = p;
        while (s < n && isSpace(s)) {
            ++s;
        }
        if (s == n) {
            p = n;
            break;
        }
        if (n - s <= capacity) {
            out.lines.emplace_back(text.substr(at[s]));
            p = n;
            break;
        }
        // The latest break: a space at most one cell past a full line (it
        // is dropped), or a "/" that still fits on the line (it stays).
        size_t end = 0;  // the line's last cell + 1
        size_t next = 0; // where the next line starts
        for (size_t c = s + capacity; c > s; --c) {
            if (isSpace(c)) {
                end = c, next = c;
                break;
            }
            if (text[at[c - 1]] == '/' && c - 1 > s) {
                end = c, next = c;
                break;
            }
        }
        if (end == 0) {
            end = s + capacity, next = end;
            out.cutInWord = true;
        }
        std::string line(text.substr(at[s], at[end] - at[s]));
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        out.lines.push_back(std::move(line));
        p = next;
    }
    for (size_t c = p; c < n; ++c) {
        if (!isSpace(c)) {
            out.leftOver = true;
            break;
        }
    }
    return out;
}

std::vector<std::string> wrapText(std::string_view text, float width, size_t maxLines)
{
    WrappedText wrapped = breakLines(text, width, maxLines);
    if (wrapped.leftOver && !wrapped.lines.empty()) {
        addEllipsis(wrapped.lines.back(), lineCapacity(width));
    }
    return std::move(wrapped.lines);
}

namespace {

bool fitsWhole(const WrappedText& wrapped)
{
    return !wrapped.cutInWord && !wrapped.leftOver;
}

// The longest word of `text` (start and length in bytes) that is a name,
// or {npos, 0}.
std::pair<size_t, size_t> longestName(std::string_view text)
{
    std::pair<size_t, size_t> best{std::string_view::npos, 0};
    size_t bestCells = kLongestWord;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const size_t cells = textCells(text.substr(start, end - start));
        if (cells > bestCells) {
            best = {start, end - start};
            bestCells = cells;
        }
        start = end + 1;
    }
    return best;
}

} // namespace

std::vector<std::string> fitSentence(std::string_view text, float width, size_t maxLines)
{
    std::string shown(text);
    WrappedText wrapped = breakLines(shown, width, maxLines);
    for (int names = 0; !fitsWhole(wrapped) && names < kNamesShortened; ++names) {
        const auto [at, length] = longestName(shown);
        if (at == std::string::npos) {
            break;
        }
        const std::string name = shown.substr(at, length);
        // A name longer than a line can never fit; from there, one cell
        // less at a time until the sentence fits.
        const size_t longest = std::min(textCells(name) - 1, lineCapacity(width));
        std::string candidate;
        for (size_t cells = longest; cells >= kShortestName; --cells) {
            candidate = shown.substr(0, at) + shortenName(name, cells) + shown.substr(at + length);
            wrapped = breakLines(candidate, width, maxLines);
            if (fitsWhole(wrapped)) {
                break;
            }
        }
        shown = candidate.empty() ? shown : candidate;
    }
    if (!fitsWhole(wrapped)) {
        return wrapText(shown, width, maxLines);
    }
    return std::move(wrapped.lines);
}

std::string fitNameAfter(std::string_view lead, std::string_view name, float width, size_t maxLines)
{
    std::string text = std::string(lead) + std::string(name);
    // A name longer than all the lines hold can never fit whole.
    const size_t longest = std::min(textCells(name), lineCapacity(width) * maxLines);
    for (size_t cells = longest; cells > kShortestName; --cells) {
        text = std::string(lead) + shortenName(name, cells);
        if (fitsWhole(breakLines(text, width, maxLines))) {
            break;
        }
    }
    return text;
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

std::string tailFit(std::string_view text, size_t maxCells)
{
    return keepEnd(text, maxCells);
}
