// The input hint, in the words of the device last used.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

struct Launcher;

#include "core/navigation.h"

bool playStationPadPresent();
// The device whose control names the hints use: the keyboard, or the pads
// by their family.
NavDevice hintDevice(const Launcher& launcher);

// One part of a hint: the names of the controls for `actions`, joined with
// "/", then `word` (nothing when empty).
struct HintPart {
    NavAction actions[2];
    const char* word;
};
// The parts in the device's names, joined with " - ", the words in
// `language` (English when left out).
std::string composeHint(std::initializer_list<HintPart> parts, NavDevice device,
                        int32_t language = 0);

// The tabs' hint in the names of `device`.
std::string tabsHint(NavDevice device, int32_t language = 0);
// The tabs' hint in the words of the device used last.
std::string hintText(const Launcher& launcher);
