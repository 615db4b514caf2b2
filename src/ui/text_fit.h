// Fitting texts to the screen: a text broken into the lines of the footer
// and the banner, names made showable, tails kept, sizes said.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The footer's description holds this many lines beside the hint.
constexpr size_t kFooterLines = 3;

// A text broken into lines, and whether it had to be cut to fit.
struct WrappedText {
    std::vector<std::string> lines;
    bool cutInWord = false; // a word longer than a line was broken inside
    bool leftOver = false;  // more text than the lines hold
};

// Breaks `text` into at most `maxLines` lines of the cells that `width`
// holds in the 8-pixel debug font, at spaces (which are dropped) and after
// "/" (which stays at the end of its line), so a path breaks between its
// folders and a sentence between its words.
WrappedText breakLines(std::string_view text, float width, size_t maxLines = kFooterLines);
// breakLines, with "..." on the last line when text is left over: what
// the screen draws when a text is longer than anything planned for.
std::vector<std::string> wrapText(std::string_view text, float width,
                                  size_t maxLines = kFooterLines);

// The lines a sentence is shown in: broken as breakLines does, and when it
// does not fit whole, the names in it (its words longer than any word of a
// sentence: file names, paths, a drive, a log line's tokens) are shortened
// in their middle, longest first, keeping their ends, until it does. The
// words around them are never cut. Only a text that still does not fit
// (longer than anything the launcher says) ends in "...".
std::vector<std::string> fitSentence(std::string_view text, float width,
                                     size_t maxLines = kFooterLines);
// `text` on one line of `cells`: whole when it fits; else the names in it
// shortened in their middle, as fitSentence does; and a line that still
// does not fit keeps its start and its last word (a count, a percentage)
// around "...", so it never loses the words it starts with.
std::string fitLine(std::string_view text, size_t cells);
// `lead` followed by `name` (a path, a file name with spaces) with the
// name shortened in its middle, as little as lets the whole fit `width` on
// `maxLines` lines.
std::string fitNameAfter(std::string_view lead, std::string_view name, float width,
                         size_t maxLines = kFooterLines);

// A file name as the 8x8 font can show it on one line: control characters
// (line feeds among them) and bytes that are not UTF-8 become "?".
std::string displayText(std::string_view name);
// At most `maxCells` cells of `text`, keeping its end: "..." and the tail.
std::string tailFit(std::string_view text, size_t maxCells);
