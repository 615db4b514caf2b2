// The one UTF-8 decoder of the launcher, apart from the rest of the shared
// helpers so that a part built without SDL (the settings fuzz target) can
// take it as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Length of the UTF-8 sequence starting at text[i] (1 for ASCII), or 0 when
// the bytes there are not one (stray continuation, overlong or cut-off
// sequence, surrogate, beyond U+10FFFF); the one UTF-8 decoder of the
// launcher. When it is one, `codePoint` (if given) receives its code point.
size_t utf8SequenceLength(std::string_view text, size_t i, uint32_t* codePoint = nullptr);
