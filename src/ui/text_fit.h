// Breaking a text into the lines of the footer and the banner.
#pragma once

#include <cstddef>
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
