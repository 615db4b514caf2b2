// Stand-in until the screen issue lands.
#include "ui/text_fit.h"

std::vector<std::string> wrapText(std::string_view text, float)
{
    return {std::string(text)};
}
