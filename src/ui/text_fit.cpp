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
// On a single line a name may go shorter still: its first cell, the gap
// and its last three cells.
constexpr size_t kShortestNameOnALine = 7;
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

// --- Words that belong together -----------------------------------------
//
// A line never breaks at a space that joins a number to its word, in any
// language, because the words around the number are read from the
// number's side. Two strengths:
// - weak: a number or a key's name ("2", "7,9", "41%", "F5", "P1") stays
//   with the word before it, unless that word ends a sentence or a clause:
//   "Disc 2", "Disque 2", "press F5";
// - strong: a number stays with the unit after it ("7.9 GB", "7,9 Go",
//   "41 %", "120 fps"), and a number, a short word and a number read as
//   one ("2 of 2", "2 von 2", "2 sur 2").
// A line breaks at a free space where it can; where a line is too narrow,
// it breaks at a weak join before a strong one ("Disc / 2 of 2"), and
// inside a strong one ("7.9 / GB") rather than cutting a word.
enum class Join { none, weak, strong };

// Units a number is written before, in every language the catalogues use
// (French writes sizes in octets).
constexpr std::string_view kUnits[] = {
    "%",  "B",  "KB", "MB",  "GB", "TB", "KiB", "MiB", "GiB", "TiB", "o",    "Ko",
    "Mo", "Go", "To", "fps", "Hz", "s",  "ms",  "min", "h",   "px",  "bits",
};
// A word of at most this many cells between two numbers joins them.
constexpr size_t kLinkWordCells = 3;
// A number is at most this long ("7.9", "2.000", "1.1.0", "00:03"); a
// longer word that starts with a digit is an id or a name.
constexpr size_t kLongestNumberCells = 7;

// `word` without what encloses it in a sentence: brackets and quotes
// before, punctuation after.
std::string_view wordCore(std::string_view word)
{
    const size_t first = word.find_first_not_of("([\"'~<");
    if (first == std::string_view::npos) {
        return {};
    }
    word.remove_prefix(first);
    const size_t last = word.find_last_not_of(".,;:!?)]\"'>");
    return last == std::string_view::npos ? std::string_view{} : word.substr(0, last + 1);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The cells of a short word, counted without allocating: one per byte
// that starts a character (these tests run for every space of a line).
size_t wordCells(std::string_view word)
{
    return static_cast<size_t>(std::count_if(word.begin(), word.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

bool isNumber(std::string_view word)
{
    const std::string_view core = wordCore(word);
    return !core.empty() && isDigit(core.front()) && wordCells(core) <= kLongestNumberCells;
}

// A function key or a port: one capital letter and one or two digits.
bool isKeyName(std::string_view word)
{
    const std::string_view core = wordCore(word);
    return (core.size() == 2 || core.size() == 3) && core[0] >= 'A' && core[0] <= 'Z' &&
           std::all_of(core.begin() + 1, core.end(), isDigit);
}

bool isUnit(std::string_view word)
{
    const std::string_view core = wordCore(word);
    return std::find(std::begin(kUnits), std::end(kUnits), core) != std::end(kUnits);
}

bool endsClause(std::string_view word)
{
    return !word.empty() && std::string_view(".,;:!?").find(word.back()) != std::string_view::npos;
}

bool isLinkWord(std::string_view word)
{
    return !word.empty() && wordCells(word) <= kLinkWordCells && !endsClause(word);
}

// The word of `text` that ends at byte `end` (exclusive), and the one that
// starts at byte `start`.
std::string_view wordBefore(std::string_view text, size_t end)
{
    const size_t space = text.rfind(' ', end == 0 ? 0 : end - 1);
    const size_t start = space == std::string_view::npos || end == 0 ? 0 : space + 1;
    return text.substr(start, end - start);
}

std::string_view wordAfter(std::string_view text, size_t start)
{
    const size_t space = text.find(' ', start);
    return text.substr(start, (space == std::string_view::npos ? text.size() : space) - start);
}

// How the space at byte `at` of `text` joins the words beside it.
Join joinAt(std::string_view text, size_t at)
{
    const std::string_view before = wordBefore(text, at);
    const std::string_view after = wordAfter(text, at + 1);
    if (before.empty() || after.empty()) {
        return Join::none;
    }
    const bool numberBefore = isNumber(before) && !endsClause(before);
    if (numberBefore && isUnit(after)) {
        return Join::strong;
    }
    // The spaces around the short word of "2 of 2".
    const size_t afterEnd = at + 1 + after.size();
    if (numberBefore && isLinkWord(after) && afterEnd < text.size() &&
        isNumber(wordAfter(text, afterEnd + 1))) {
        return Join::strong;
    }
    const size_t beforeStart = at - before.size();
    if (isNumber(after) && isLinkWord(before) && beforeStart >= 2 &&
        isNumber(wordBefore(text, beforeStart - 1)) &&
        !endsClause(wordBefore(text, beforeStart - 1))) {
        return Join::strong;
    }
    if ((isNumber(after) || isKeyName(after)) && !endsClause(before)) {
        return Join::weak;
    }
    return Join::none;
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
        // is dropped), or a "/" that still fits on the line (it stays). A
        // space that joins a number to its word is taken only when the
        // line has no freer one.
        size_t end = 0;  // the line's last cell + 1
        size_t next = 0; // where the next line starts
        for (const Join taken : {Join::none, Join::weak, Join::strong}) {
            for (size_t c = s + capacity; c > s && end == 0; --c) {
                if (isSpace(c) && joinAt(text, at[c]) <= taken) {
                    end = c, next = c;
                } else if (taken == Join::none && text[at[c - 1]] == '/' && c - 1 > s) {
                    end = c, next = c;
                }
            }
            if (end != 0) {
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

namespace {

// `text` cut in its middle to `cells`: its start, up to the end of a word
// where one ends in time, the gap, and its last word (where a count or a
// percentage stands).
std::string cutInMiddle(std::string_view text, size_t cells)
{
    if (cells <= kEllipsis.size()) {
        return cellPrefix(text, cells);
    }
    const size_t keep = cells - kEllipsis.size();
    const size_t lastSpace = text.rfind(' ');
    const std::string_view last =
        lastSpace == std::string_view::npos ? std::string_view{} : text.substr(lastSpace);
    const size_t tail = std::min(textCells(last), keep / 2);
    std::string start = cellPrefix(text, keep - tail);
    const size_t wordEnd = start.rfind(' ');
    if (wordEnd != std::string::npos && wordEnd > 0 && text[start.size()] != ' ') {
        start.resize(wordEnd);
    }
    while (!start.empty() && start.back() == ' ') {
        start.pop_back();
    }
    return start + std::string(kEllipsis) + cellSuffix(text, tail);
}

} // namespace

std::string fitLine(std::string_view text, size_t cells)
{
    std::string shown(text);
    for (int names = 0; textCells(shown) > cells && names < kNamesShortened; ++names) {
        const auto [at, length] = longestName(shown);
        if (at == std::string::npos) {
            break;
        }
        const std::string name = shown.substr(at, length);
        const size_t over = textCells(shown) - cells;
        const size_t nameCells = textCells(name);
        const size_t target =
            nameCells > over + kShortestNameOnALine ? nameCells - over : kShortestNameOnALine;
        shown = shown.substr(0, at) + shortenName(name, target) + shown.substr(at + length);
    }
    return textCells(shown) <= cells ? shown : cutInMiddle(shown, cells);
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
