/*
 * Decodes one UTF-8 sequence: the lead byte fixes the length and the smallest code that length may
 * carry, continuation bytes add six bits each, and the finished code is then range-checked.
 */
#include "core/utf8.h"

size_t utf8SequenceLength(std::string_view text, size_t i, uint32_t* codePoint)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    // Read before the bounds check below, so `i` must be less than text.size().
    const unsigned char lead = byte(i);
    size_t length = 0;
    uint32_t smallest = 0;
    uint32_t code = 0;
    if (lead < 0x80) {
        length = 1, smallest = 0, code = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, smallest = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, smallest = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, smallest = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // E0 80 80 passes the byte checks but decodes to 0, below 0x800, so it is refused as overlong.
    if (code < smallest || code > 0x10FFFF || surrogate) {
        return 0;
    }
    if (codePoint != nullptr) {
        *codePoint = code;
    }
    return length;
}
