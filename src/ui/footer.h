// The footer: the progress panel of a running task, the description of what
// is pointed at and the input hint.
#pragma once

#include <string>

struct Launcher;

// What the screen shown puts in the footer.
struct FooterWords {
    std::string hint;        // the input hint, at the right
    std::string description; // the status message or what is pointed at
    bool logShown = false;   // the screen is the build log: no Log button
    bool isStatus = false;   // the description is a status text (accent colour)
};

// Paints the progress panel (while a task runs) and the footer bar, and
// writes the Cancel and Log buttons' hit areas.
void drawFooter(Launcher& launcher, const FooterWords& words);
// The Log button's label, with the control that opens the viewer on the
// device used last: "Log (L)", "Log (Y)".
std::string logButtonLabel(const Launcher& launcher);
// The width the description lines may take when they must end before
// `descriptionEnd` (the hint's left edge, or the Log button's).
float descriptionWidth(float descriptionEnd);
