// The pseudo-language of the tests: every text 40% longer than English,
// its letters accented with Latin-1 ones and brackets around it, so that a
// frame shows at once a text that grew too long for its place and a text
// that never went through the catalogue. setTranslationHook(pseudoTranslation)
// puts it in place of every catalogue.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <string_view>

#include "core/text_cells.h"

// Latin-1 letters with accents for the ASCII ones, as UTF-8.
inline std::string accented(char c)
{
    static const std::map<char, const char*> kAccents = {
        {'a', "\u00e0"}, {'c', "\u00e7"}, {'e', "\u00e9"}, {'i', "\u00ef"},
        {'n', "\u00f1"}, {'o', "\u00f6"}, {'u', "\u00fc"}, {'y', "\u00fd"},
        {'A', "\u00c5"}, {'C', "\u00c7"}, {'E', "\u00c9"}, {'I', "\u00ce"},
        {'N', "\u00d1"}, {'O', "\u00d6"}, {'U', "\u00dc"}, {'Y', "\u00dd"},
    };
    const auto found = kAccents.find(c);
    return found != kAccents.end() ? found->second : std::string(1, c);
}

// English made 40% longer (brackets and padding included), its letters
// accented, its placeholders left as they are.
inline std::string pseudo(std::string_view english)
{
    std::string out = "[";
    bool inPlaceholder = false;
    for (const char c : english) {
        inPlaceholder = c == '{' || (inPlaceholder && c != '}');
        out += inPlaceholder || c == '}' ? std::string(1, c) : accented(c);
    }
    const size_t cells = static_cast<size_t>(std::ceil(textCells(english) * 1.4));
    while (textCells(out) + 1 < cells) {
        out += "\u00b7";
    }
    return out + "]";
}

inline std::map<std::string, std::string>& pseudoTexts()
{
    static std::map<std::string, std::string> texts;
    return texts;
}

inline std::string_view pseudoTranslation(std::string_view context, std::string_view english)
{
    const std::string key = std::string(context) + '\x04' + std::string(english);
    auto [entry, added] = pseudoTexts().try_emplace(key);
    if (added) {
        entry->second = pseudo(english);
    }
    return entry->second;
}

// A pseudo-translated text, or a line of one: English is plain ASCII, the
// pseudo-language's letters and padding are not.
inline bool isPseudo(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        return c == '[' || c == ']' || static_cast<unsigned char>(c) >= 0x80;
    });
}
