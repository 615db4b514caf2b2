// The footer: the progress panel of a running task, the description of what
// is pointed at and the input hint.
#pragma once

#include <string>

struct Launcher;

void drawFooter(Launcher& launcher);
// The text the footer describes: the status message, the pointed row, the
// update status or the tab, by the first that applies.
std::string footerDescriptionText(const Launcher& launcher);
