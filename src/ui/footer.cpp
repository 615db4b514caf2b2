// The bottom of the screen: the progress panel while a build or an install
// runs, and the footer bar with the description lines and the input hint.
#include <algorithm>
#include <string>

#include "core/launcher.h"
#include "core/text_cells.h"
#include "core/util.h"
#include "settings/catalogue.h"
#include "tasks/build.h"
#include "tasks/disk_space.h"
#include "tasks/update.h"
#include "ui/footer.h"
#include "ui/hints.h"
#include "ui/layout.h"
#include "ui/log_viewer.h"
#include "ui/paint.h"
#include "ui/picker.h"
#include "ui/text_fit.h"

namespace {

constexpr SDL_FRect kFooterHairline{kFooterBar.x, kFooterBar.y, kFooterBar.w, 1};
constexpr float kProgressTextX = kProgressPanel.x + 8;
constexpr float kHintRight = kListRight;
constexpr float kHintTop = kFooterBar.y + 15;
constexpr float kDescriptionX = kListLeft;
// Description lines are this far apart, centred on the hint's line: one
// at y 377, two at 371 and 383, three at 365, 377 and 389, all inside the
// 38-pixel bar.
constexpr float kDescriptionPitch = 12;
// The description keeps this far from the hint (or the Log button).
constexpr float kDescriptionGap = 14;
// The narrowest the description gets, whatever stands right of it.
constexpr float kDescriptionMinWidth = 80;
// The Log button: as high as Cancel, its label's width plus a margin of 4
// on each side, and this far left of what it stands beside.
constexpr float kLogButtonGap = 6;
constexpr float kLogButtonPad = 4;

// Paints the Log button ending at `right` with its top at `top`, and
// stores it as the hit area.
void paintLogButton(Launcher& launcher, float right, float top)
{
    SDL_Renderer* r = launcher.renderer;
    const std::string label = logButtonLabel(launcher);
    const float w = textWidth(label) + 2 * kLogButtonPad;
    const SDL_FRect b{right - w, top, w, kCancelButton.h};
    launcher.logRect = b;
    fillRect(r, b, kTextBright, launcher.hoverLog ? 40 : 18);
    outlineRect(r, b, kTextBright, launcher.hoverLog ? 90 : 48);
    drawText(r, b.x + kLogButtonPad, b.y + 4, label, kTextBright, 1);
}

// The progress text in `cells`: whole when it fits, else its lead (the
// task and its time) and the end of the news behind it, where a count or
// a percentage stands.
std::string progressShown(const std::string& line, size_t cells)
{
    if (textCells(line) <= cells) {
        return line;
    }
    const size_t lead = progressLeadBytes(line);
    const size_t leadCells = textCells(std::string_view(line).substr(0, lead));
    if (leadCells + kNameGap.size() >= cells) {
        return keepEnd(line, cells);
    }
    return line.substr(0, lead) + keepEnd(std::string_view(line).substr(lead), cells - leadCells);
}

void paintProgressPanel(Launcher& launcher)
{
    SDL_Renderer* r = launcher.renderer;
    const SDL_FRect p = kProgressPanel;
    fillRect(r, p, kAccent, 30);
    outlineRect(r, p, kAccent, 90);
    float textEnd = p.x + p.w - 8;
    // Only a build can be cancelled; an install has to run to its end.
    if (launcher.buildProcess != nullptr) {
        const SDL_FRect c = kCancelButton;
        launcher.cancelRect = c;
        fillRect(r, c, launcher.hoverCancel ? kDangerLight : kDanger, 255);
        drawText(r, c.x + 4, c.y + 4, "Cancel", kTextBright, 1);
        paintLogButton(launcher, c.x - kLogButtonGap, c.y);
        textEnd = launcher.logRect.x - 6;
    }
    size_t bytes =
        textEnd > kProgressTextX ? static_cast<size_t>((textEnd - kProgressTextX) / 8) : 0; // cells
    // The warning keeps its place at the end; the progress text gives way.
    const std::string warning =
        launcher.buildProcess != nullptr && launcher.diskAlmostFull ? kDiskAlmostFull : "";
    if (!warning.empty()) {
        bytes = bytes > warning.size() + 1 ? bytes - warning.size() - 1 : 0;
    }
    const std::string text =
        launcher.progressLine.empty() ? "Working..." : progressShown(launcher.progressLine, bytes);
    drawText(r, kProgressTextX, p.y + 7, text, kAccent, 1);
    if (!warning.empty()) {
        drawText(r, textEnd - textWidth(warning), p.y + 7, warning, kDangerLight, 1);
    }
}

// The row the footer talks about: the one under the mouse, else the
// selected one.
int32_t pointedRow(const Launcher& launcher)
{
    const int32_t n = tabRowCount(launcher.tab);
    const int32_t hover = launcher.list.hover;
    return hover >= 0 && hover < n ? hover : launcher.list.focus;
}

std::string rowDescription(const Launcher& launcher, int32_t row)
{
    if (row == discImage) {
        return discStatusText(launcher);
    }
    if (row == releaseCheck) {
        return updateStatusText(launcher);
    }
    return kSettingDefs[row].description;
}

} // namespace

bool footerShowsStatus(const Launcher& launcher)
{
    return !launcher.statusMessage.empty() || confirmationArmed(launcher.buildConfirm);
}

std::string footerDescriptionText(const Launcher& launcher)
{
    if (!launcher.statusMessage.empty()) {
        return launcher.statusMessage;
    }
    // An armed confirmation keeps saying what its second press does.
    if (confirmationArmed(launcher.buildConfirm)) {
        return launcher.buildConfirm.said;
    }
    if (launcher.logViewer.open) {
        return logDescriptionText(launcher);
    }
    if (launcher.picker.open) {
        return pickerDescriptionText(launcher);
    }
    const int32_t d = pointedRow(launcher);
    if (launcher.contentFocus && d >= 0 && d < tabRowCount(launcher.tab)) {
        return rowDescription(launcher, tabRowAt(launcher.tab, d));
    }
    if (launcher.tab == kUpdatesTab) {
        return updateStatusText(launcher);
    }
    return kTabDefs[launcher.tab].description;
}

namespace {

// A build failure in the footer offers the log beside it (while the
// viewer is closed; open, it shows the log already).
bool offersLog(const Launcher& launcher)
{
    return !launcher.logViewer.open && launcher.buildProcess == nullptr &&
           launcher.statusMessage.starts_with(kBuildFailedLead);
}

void paintDescription(const Launcher& launcher, float descriptionEnd)
{
    const std::vector<std::string> lines =
        fitSentence(footerDescriptionText(launcher), descriptionWidth(descriptionEnd));
    const Rgb colour = footerShowsStatus(launcher) ? kAccent : kTextNormal;
    float y = kHintTop - kDescriptionPitch / 2 * static_cast<float>(lines.size() - 1);
    for (const std::string& line : lines) {
        drawText(launcher.renderer, kDescriptionX, y, line, colour, 1);
        y += kDescriptionPitch;
    }
}

} // namespace

float descriptionWidth(float descriptionEnd)
{
    return std::max(kDescriptionMinWidth, descriptionEnd - kDescriptionX - kDescriptionGap);
}

std::string footerHintText(const Launcher& launcher)
{
    return launcher.logViewer.open ? logHintText(launcher)
           : launcher.picker.open  ? pickerHintText(launcher)
                                   : hintText(launcher);
}

void drawFooter(Launcher& launcher)
{
    launcher.cancelRect = {};
    launcher.logRect = {};
    if (taskPanelShown(launcher)) {
        paintProgressPanel(launcher);
    }
    SDL_Renderer* r = launcher.renderer;
    fillRect(r, kFooterBar, {14, 12, 11}, 244);
    fillRect(r, kFooterHairline, kTextBright, 22);
    const std::string hint = footerHintText(launcher);
    const float hintX = kHintRight - textWidth(hint);
    drawText(r, hintX, kHintTop, hint, kTextMuted, 1);
    float descriptionEnd = hintX;
    if (offersLog(launcher)) {
        paintLogButton(launcher, hintX - kLogButtonGap - 8, kHintTop - 4);
        descriptionEnd = launcher.logRect.x;
    }
    paintDescription(launcher, descriptionEnd);
}
