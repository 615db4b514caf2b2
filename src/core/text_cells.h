// Texts measured the way the debug font draws them: one 8-pixel cell per
// code point, and one per byte that does not start a valid UTF-8 sequence
// (drawn as a replacement mark). Cutting a text to a number of cells never
// splits a code point.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Byte offsets where each cell of `text` starts, then the offset of its
// end: the steps the debug font takes through it.
std::vector<size_t> cellStarts(std::string_view text);
// The cells `text` takes on screen (it ends at a NUL byte, as drawing does).
size_t textCells(std::string_view text);
// The longest start of `text` that takes at most `cells` cells.
std::string cellPrefix(std::string_view text, size_t cells);
// The longest end of `text` that takes at most `cells` cells.
std::string cellSuffix(std::string_view text, size_t cells);
// `name` (a file, folder or drive) in at most `cells` cells: whole when it
// fits, else its start and its end around kNameGap, the end keeping the
// extension, so the name stays recognisable.
std::string shortenName(std::string_view name, size_t cells);
// `text` in at most `cells` cells keeping its end (where a count or a
// percentage stands): kNameGap, then as much of the end as fits.
std::string keepEnd(std::string_view text, size_t cells);

// The most cells a name takes inside a sentence (a disc image's file name
// in "Disc: NAME. ..."): a sentence with a name of any length then still
// fits the footer, however the name breaks.
constexpr size_t kSentenceNameCells = 24;

// What stands for the part of a name or line that was left out.
constexpr std::string_view kNameGap = "...";
