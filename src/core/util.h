// Small helpers shared by every part of the launcher.
#pragma once

#include <SDL3/SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The longest prefix of `text` with at most `maxBytes` bytes that does not
// end inside a UTF-8 sequence. No ellipsis is added.
std::string utf8Prefix(std::string_view text, size_t maxBytes);

// String literals joined into one constant text, for the fixed texts that
// name a control by its one spelling.
template <size_t... N>
constexpr std::array<char, (N + ...) - sizeof...(N) + 1> joinText(const char (&... parts)[N])
{
    std::array<char, (N + ...) - sizeof...(N) + 1> joined{};
    size_t at = 0;
    ((std::copy_n(parts, N - 1, joined.begin() + at), at += N - 1), ...);
    return joined;
}

// Opens `path` for reading without waiting, so that a FIFO or a device left
// there cannot hold the caller, and checks that what was opened is a
// regular file. Returns the descriptor, with `info` filled in; -1 otherwise,
// with `error` the errno of a failed open or fstat, or 0 when the path is
// not a regular file (then `info` says what it is).
int openRegularFile(const std::string& path, struct stat& info, int& error);

// `n` with a comma between thousands: "4,000", "50,000".
std::string countText(uint64_t n);

// The part of `path` after its last "/" (all of it when it has none).
std::string fileNameOf(const std::string& path);

// The last non-blank line of `text`: trailing spaces, carriage returns and
// line feeds are stripped, then what follows the last line feed is taken.
// Carriage returns inside that line stay.
std::string lastNonBlankLine(std::string_view text);

// Length of the UTF-8 sequence starting at text[i], or 0 when the bytes
// there are not one (stray continuation, overlong or cut-off sequence,
// surrogate, beyond U+10FFFF).
size_t utf8SequenceLength(std::string_view text, size_t i);

// Removes the UTF-8 continuation bytes at the front of `text`: what is left
// of a character whose start was cut off.
void dropLeadingContinuationBytes(std::string& text);

// Half-open hit test: left <= x < left + w and top <= y < top + h. A
// rectangle without positive width and height is never hit. (SDL's own
// SDL_PointInRectFloat counts the far edges, so it is not used for hits.)
bool pointInRect(float x, float y, const SDL_FRect& rect);
// The index of the first of `count` rectangles that contains (x, y), or -1.
int32_t firstHit(const SDL_FRect* rects, size_t count, float x, float y);

// Milliseconds since SDL started. Every deadline in the launcher is taken
// from this clock, so tests can replace it with setTickSource().
uint64_t ticksNow();
using TickSource = uint64_t (*)();
// Installs `source` as the clock; nullptr restores SDL_GetTicks.
void setTickSource(TickSource source);

// Whether anything exists at `path` (file, directory or other entry).
bool pathExists(const std::string& path);

// Whether `name` ends in ".iso" or ".xiso" (any ASCII letter case) and is
// longer than the bare extension: the names the launcher takes as disc
// images.
bool hasDiscImageExtension(std::string_view name);
