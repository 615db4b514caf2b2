#include "core/text_cells.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <vector>

std::vector<size_t> cellStarts(std::string_view text)
{
    std::vector<size_t> starts;
    const char* at = text.data();
    size_t left = text.size();
    while (left > 0) {
        starts.push_back(static_cast<size_t>(at - text.data()));
        if (SDL_StepUTF8(&at, &left) == 0) {
            starts.pop_back(); // a NUL byte ends the text
            break;
        }
    }
    starts.push_back(static_cast<size_t>(at - text.data()));
    return starts;
}

namespace {

// Where the extension of `name` starts (its last "."), or npos when it has
// none worth keeping: none at all, or one longer than a short word.
size_t extensionStart(std::string_view name)
{
    constexpr size_t kLongestExtension = 8;
    // Punctuation of the sentence behind the name ("disc.iso.") is not
    // the extension.
    const size_t last = name.find_last_not_of(".,;:)");
    const size_t dot = last == std::string_view::npos ? last : name.rfind('.', last);
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot > kLongestExtension) {
        return std::string_view::npos;
    }
    return dot;
}

} // namespace

size_t textCells(std::string_view text)
{
    return cellStarts(text).size() - 1;
}

std::string cellPrefix(std::string_view text, size_t cells)
{
    const std::vector<size_t> starts = cellStarts(text);
    const size_t count = starts.size() - 1;
    return std::string(text.substr(0, starts[cells < count ? cells : count]));
}

std::string cellSuffix(std::string_view text, size_t cells)
{
    const std::vector<size_t> starts = cellStarts(text);
    const size_t count = starts.size() - 1;
    const size_t first = cells < count ? count - cells : 0;
    return std::string(text.substr(starts[first], starts[count] - starts[first]));
}

std::string shortenName(std::string_view name, size_t cells)
{
    const size_t total = textCells(name);
    if (total <= cells) {
        return std::string(name);
    }
    const size_t gap = kNameGap.size();
    if (cells <= gap + 1) {
        return cellPrefix(name, cells);
    }
    const size_t keep = cells - gap;
    const size_t dot = extensionStart(name);
    const size_t extensionCells = dot == std::string_view::npos ? 0 : textCells(name.substr(dot));
    // The end gets the extension and a little of what stands before it; the
    // start gets the rest, at least half of the room.
    size_t tail = std::max(keep / 2, extensionCells + 1);
    if (tail >= keep) {
        tail = keep - 1;
    }
    return cellPrefix(name, keep - tail) + std::string(kNameGap) + cellSuffix(name, tail);
}

std::string keepEnd(std::string_view text, size_t cells)
{
    if (textCells(text) <= cells) {
        return std::string(text);
    }
    if (cells <= kNameGap.size()) {
        return std::string(kNameGap.substr(0, cells));
    }
    return std::string(kNameGap) + cellSuffix(text, cells - kNameGap.size());
}
