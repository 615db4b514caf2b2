// The launcher's own disc picker, shown in place of the tab content: its
// answers to input, its paint, the texts it shows, and taking what its
// searches found.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/list_view.h"
#include "core/message.h"
#include "screens/screen.h"
#include "tasks/disc_search.h"

struct Launcher;
struct DiscPicker;

// The picker's row of the table of screens.
extern const Screen kPickerScreen;

// Once per frame, and when a search says it has results: takes what the
// picker's workers found, and tells a worker that no longer answers from
// one that is only slow.
void pollDiscPicker(Launcher& launcher);

// Closes the picker and lets go of its searches (never waiting for them);
// a disc chosen in it that is still being checked is taken back.
void closeDiscPicker(Launcher& launcher);
// Lets go of every worker of the picker; none is waited for.
void abandonPickerWork(DiscPicker& p);
// Forgets a waiting disc choice; its answer, whenever it comes, is ignored.
void dropChosenDisc(Launcher& launcher);

// Paints the picker where the tab content would be and writes its hit
// areas (places, rows, Close).
void drawPicker(Launcher& launcher);
// The lines of the page shown, as the picker's list lays them out.
ListLines pickerListLines(const Launcher& launcher);

// What the footer describes while the picker is open and no status message
// is shown: the line under the mouse or in focus.
std::string pickerDescriptionText(const Launcher& launcher);
// What a cut search or listing says under the heading, counting what its
// bound counts: the images (or lines) it stopped at when it had its most,
// else the directory entries it had looked at.
Message pickerCutNote(const DiscSearchState& state, const WalkLimits& limits);
// The input hint while the picker is open, in the last device's words.
std::string pickerHintText(const Launcher& launcher);
