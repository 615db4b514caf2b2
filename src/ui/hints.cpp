// Stand-in until the screen issue lands.
#include "ui/hints.h"

#include "app/launcher.h"

bool playStationPadPresent()
{
    return false;
}
std::string hintText(const Launcher&)
{
    return "Q/E Tab - Arrows - F5 Play";
}
