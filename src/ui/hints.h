// The input hint, in the words of the device last used.
#pragma once

#include <string>

struct Launcher;

bool playStationPadPresent();
std::string hintText(const Launcher& launcher);
