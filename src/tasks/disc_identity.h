// What a disc image is, read from the image itself: whether it holds an
// Xbox game partition, where, and what its executable says about the game
// (title id and name, which disc of a set). The reader looks at a few
// small pieces of the file only, so it answers in milliseconds even for a
// large image, and it never trusts a number it reads: every count, offset
// and length is checked against the file and against a fixed read budget.
//
// It depends on nothing but the standard library and POSIX, so the fuzz
// target builds it on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/disc_record.h"

// The most the reader reads of one image, over all its reads.
constexpr size_t kDiscReadBudget = 1u << 20;

// Bytes of an image, read through a function so that a file and a piece of
// memory are read the same way. `readAt` reads exactly `count` bytes at
// `offset` into `into` and says whether it could.
struct DiscSource {
    uint64_t size = 0;
    bool (*readAt)(const void* context, uint64_t offset, uint8_t* into, size_t count) = nullptr;
    const void* context = nullptr;
};

DiscIdentity identifyDisc(const DiscSource& source);
// The image at `path`: opened without waiting on a FIFO or device, and
// only when it is a regular file.
DiscIdentity identifyDiscFile(const std::string& path);
// An image held in memory (fuzzing, and checks of the reader).
DiscIdentity identifyDiscBytes(const uint8_t* data, size_t size);

// A title id as discs print it: eight upper-case hexadecimal digits.
std::string titleIdText(uint32_t titleId);
// A title id written by a porter ("5A440002", "0x5a440002"); false when
// `text` is not one.
bool parseTitleId(std::string_view text, uint32_t* titleId);

// `expectedTitleId` is the port's title id, empty for no title check.
DiscWarning discWarning(const DiscIdentity& identity, std::string_view expectedTitleId);
