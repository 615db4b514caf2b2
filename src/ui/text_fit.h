// Breaking a text into at most two lines for the footer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> wrapText(std::string_view text, float width);
