// Small helpers shared by every part of the launcher.
#pragma once

#include <SDL3/SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "core/utf8.h"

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

// What openRegularFile opened: the descriptor (the caller closes it) and
// what it is.
struct OpenedFile {
    int fd = -1;
    struct stat info {};
};
// Opens `path` for reading without waiting, so that a FIFO or a device left
// there cannot hold the caller, and checks that what was opened is a
// regular file. It fails with the errno of a failed open or fstat, or,
// for something other than a regular file (nothing left open; `info` of
// the value says what it is), with the words of EISDIR for a directory
// and "not a regular file" for the rest.
Result<OpenedFile> openRegularFile(const std::string& path);

// `n` with a comma between thousands: "4,000", "50,000".
std::string countText(uint64_t n);

// The two ways a size is said. A file the picker lists and the log the
// viewer shows are sized in binary units; free space and a disc image
// beside it in decimal ones, as drives and discs are sold.
enum class SizeUnits { binary, decimal };
// `bytes` in the largest unit of `units` that keeps its number under a
// thousand of it: "512 B", "17 KiB", "700 MiB", "4.4 GiB"; "850.0 MB",
// "1.2 GB".
std::string sizeText(uint64_t bytes, SizeUnits units = SizeUnits::binary);

// The part of `path` after its last "/" (all of it when it has none).
std::string fileNameOf(const std::string& path);

// The last non-blank line of `text`: trailing spaces, carriage returns and
// line feeds are stripped, then what follows the last line feed is taken.
// Carriage returns inside that line stay.
std::string lastNonBlankLine(std::string_view text);

// Removes the UTF-8 continuation bytes at the front of `text`: what is left
// of a character whose start was cut off.
void dropLeadingContinuationBytes(std::string& text);

// Half-open hit test: left <= x < left + w and top <= y < top + h. A
// rectangle without positive width and height is never hit. (SDL's own
// SDL_PointInRectFloat counts the far edges, so it is not used for hits.)
bool pointInRect(float x, float y, const SDL_FRect& rect);
// The index of the first of `count` rectangles that contains (x, y), or -1.
int32_t firstHit(const SDL_FRect* rects, size_t count, float x, float y);

// Posts an SDL_EVENT_USER event with `code` and `data1` for the frame
// loop, from any thread; false when it was not queued (filtered, or the
// queue is full).
bool postUserEvent(Sint32 code, void* data1 = nullptr);

// Writes one line to standard error in the form every line the launcher
// writes there takes: "launcher: ", the printf-formatted text, a line feed.
[[gnu::format(printf, 1, 2)]] void printLauncherLine(const char* format, ...);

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
