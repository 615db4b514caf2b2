/*
 * Small stateless helpers for UTF-8 trimming, hit tests and path checks, plus a replaceable clock
 * that the whole program shares.
 */
#include "app/util.h"

std::string utf8Prefix(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes) {
        return std::string(text);
    }
    // text[cut] exists, as the text is longer than maxBytes; "é" (C3 A9) cut at 1 backs up to 0
    // and yields an empty string.
    size_t cut = maxBytes;
    // Move back while the byte just behind the cut continues a sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return std::string(text.substr(0, cut));
}

void dropLeadingContinuationBytes(std::string& text)
{
    size_t start = 0;
    while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        ++start;
    }
    text.erase(0, start);
}

bool pointInRect(float x, float y, const SDL_FRect& rect)
{
    // Right and bottom edges are outside, so rectangles sharing an edge don't both claim a point
    // on it.
    return rect.w > 0 && rect.h > 0 && x >= rect.x && x < rect.x + rect.w && y >= rect.y &&
           y < rect.y + rect.h;
}

namespace {
TickSource gTickSource = nullptr;
}

uint64_t ticksNow()
{
    // Without an installed source, or after setTickSource(nullptr), SDL's clock answers.
    return gTickSource ? gTickSource() : SDL_GetTicks();
}

void setTickSource(TickSource source)
{
    gTickSource = source;
}

bool pathExists(const std::string& path)
{
    return SDL_GetPathInfo(path.c_str(), nullptr);
}
