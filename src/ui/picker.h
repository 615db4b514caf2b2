// Drawing of the disc picker in the content area, and the texts it shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/list_view.h"

struct Launcher;

// Paints the picker where the tab content would be and writes its hit areas
// (places, rows, Close) into the picker; the launcher's own row and reset
// hit areas are emptied, since those controls are hidden.
void drawPicker(Launcher& launcher);
// The lines of the page shown, as the picker's list lays them out.
ListLines pickerListLines(const Launcher& launcher);

// What the footer describes while the picker is open and no status message
// is shown: the line under the mouse or in focus.
std::string pickerDescriptionText(const Launcher& launcher);
// The input hint while the picker is open, in the last device's words.
std::string pickerHintText(const Launcher& launcher);

// A file name as the 8x8 font can show it on one line: control characters
// (line feeds among them) and bytes that are not UTF-8 become "?".
std::string displayText(std::string_view name);
// At most `maxCells` cells of `text`, keeping its end: "..." and the tail.
std::string tailFit(std::string_view text, size_t maxCells);
// A file size in the largest unit that keeps a whole number in front
// ("512 B", "17 KiB", "700 MiB", "4.4 GiB").
std::string sizeText(uint64_t bytes);
