// Fitting texts to the screen: the footer description broken into at most
// two lines, names made showable, tails kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> wrapText(std::string_view text, float width);

// A file name as the 8x8 font can show it on one line: control characters
// (line feeds among them) and bytes that are not UTF-8 become "?".
std::string displayText(std::string_view name);
// At most `maxBytes` bytes of `text`, keeping its end: "..." and the tail.
std::string tailFit(std::string_view text, size_t maxBytes);
