// The footer: the progress panel of a running task, the description of what
// is pointed at and the input hint.
#pragma once

#include <string>

struct Launcher;

void drawFooter(Launcher& launcher);
// The text the footer describes: the status message, the pointed row, the
// update status or the tab, by the first that applies.
std::string footerDescriptionText(const Launcher& launcher);
// Whether the footer shows a status text (in the accent colour) rather
// than a description.
bool footerShowsStatus(const Launcher& launcher);
// The input hint at the right end of the footer, for the screen shown.
std::string footerHintText(const Launcher& launcher);
// The width the description lines may take when they must end before
// `descriptionEnd` (the hint's left edge, or the Log button's).
float descriptionWidth(float descriptionEnd);
