#include "ui/log_viewer.h"

#include <algorithm>

#include "core/launcher.h"
#include "core/util.h"
#include "ui/draw.h"
#include "ui/hints.h"
#include "ui/layout.h"
#include "ui/picker.h"

namespace {

// Layout of the viewer (canvas pixels), on the row list's edges.
constexpr float kTitleY = 34;    // "Build Log", scale 2
constexpr float kSubtitleY = 54; // what is shown
constexpr size_t kSubtitleBytes = static_cast<size_t>((kListRight - kListLeft) / 8);
constexpr SDL_FRect kHairline{kListLeft, kHeadingHairlineY, kListRight - kListLeft, 1};
constexpr float kRowsTop = kHeadingHairlineY + 6; // first row of text
constexpr float kRowPitch = 10;                   // the 8-pixel font and a gap of 2
// Rows end left of the scroll bar whether it shows or not, so that the
// wrapping does not change with it.
constexpr float kTextRight = kScrollBarX - kScrollBarGap;

// Rows that continue a wrapped line start this many characters in, so that
// each line of the log starts at the left edge.
constexpr size_t kContinuationIndent = 2;

constexpr const char* kTitle = "Build Log";
constexpr const char* kCloseLabel = "Close";

float rowsBottom(const Launcher& launcher)
{
    return rowAreaFor(launcher).listBottom;
}

// The number of code points that fit `columns` from byte `start` of `text`,
// as the byte length they take.
size_t bytesForColumns(std::string_view text, size_t start, size_t columns)
{
    size_t i = start;
    for (size_t column = 0; column < columns && i < text.size(); ++column) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) {
            ++i;
        }
    }
    return i - start;
}

// The row that starts line `line` (the first row of it), or the nearest
// row before it when the line has none.
int32_t firstRowOfLine(const std::vector<LogRow>& rows, uint32_t line)
{
    const auto it = std::lower_bound(rows.begin(), rows.end(), line,
                                     [](const LogRow& row, uint32_t l) { return row.line < l; });
    return static_cast<int32_t>(it - rows.begin());
}

} // namespace

int32_t logLastTop(const LogViewer& viewer, int32_t pageRows)
{
    return std::max(0, static_cast<int32_t>(viewer.rows.size()) - pageRows);
}

size_t logColumns()
{
    return static_cast<size_t>((kTextRight - kListLeft) / 8);
}

int32_t logPageRows(const Launcher& launcher)
{
    return std::max(1, static_cast<int32_t>((rowsBottom(launcher) - kRowsTop) / kRowPitch));
}

void wrapLogRows(const BuildLogTail& log, size_t columns, std::vector<LogRow>& rows)
{
    rows.clear();
    for (size_t i = 0; i < log.lines.size(); ++i) {
        const std::string& text = log.lines[i].text;
        size_t start = 0;
        do {
            const size_t room = start == 0 ? columns : columns - kContinuationIndent;
            const size_t length = bytesForColumns(text, start, room);
            rows.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(start),
                            static_cast<uint32_t>(length)});
            start += length;
        } while (start < text.size());
    }
}

void refreshLogRows(LogViewer& viewer, int32_t pageRows)
{
    if (viewer.rowsVersion == viewer.log.version) {
        return;
    }
    // The line at the top, by its number across follows.
    const bool hadRows =
        !viewer.rows.empty() && viewer.top < static_cast<int32_t>(viewer.rows.size());
    const uint64_t topLine = hadRows ? viewer.rows[viewer.top].line + viewer.droppedBefore : 0;
    const uint32_t topStart = hadRows ? viewer.rows[viewer.top].start : 0;
    wrapLogRows(viewer.log, logColumns(), viewer.rows);
    viewer.rowsVersion = viewer.log.version;
    if (viewer.atEnd || !hadRows || topLine < viewer.log.droppedLines) {
        viewer.top = logLastTop(viewer, pageRows);
    } else {
        const uint32_t line = static_cast<uint32_t>(topLine - viewer.log.droppedLines);
        int32_t row = firstRowOfLine(viewer.rows, line);
        while (row + 1 < static_cast<int32_t>(viewer.rows.size()) &&
               viewer.rows[row + 1].line == line && viewer.rows[row + 1].start <= topStart) {
            ++row;
        }
        viewer.top = std::min(row, logLastTop(viewer, pageRows));
    }
    viewer.droppedBefore = viewer.log.droppedLines;
}

std::string countText(uint64_t n)
{
    std::string digits = std::to_string(n);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) {
        digits.insert(static_cast<size_t>(i), ",");
    }
    return digits;
}

std::string logHeaderText(const BuildLogTail& log)
{
    if (!log.message.empty()) {
        return log.message;
    }
    const size_t n = log.lines.size();
    if (n == 0) {
        return "The build log is empty";
    }
    return std::string(log.wholeFile ? "all " : "last ") + countText(n) +
           (n == 1 ? " line of " : " lines of ") + sizeText(log.fileSize);
}

namespace {

std::string subtitle(const BuildLogTail& log)
{
    // With nothing to show, the band below says why in full.
    return log.lines.empty() ? "Nothing to show" : utf8Prefix(logHeaderText(log), kSubtitleBytes);
}

void paintHeading(Launcher& launcher)
{
    SDL_Renderer* r = launcher.renderer;
    LogViewer& v = launcher.logViewer;
    drawText(r, kListLeft, kTitleY, kTitle, kTextBright, 2);
    drawText(r, kListLeft, kSubtitleY, subtitle(v.log), kTextMuted, 1);
    v.closeRect = headingButtonRect(kCloseLabel);
    paintHeadingButton(r, v.closeRect, kCloseLabel, v.hoverClose);
    fillRect(r, kHairline, kTextBright, 22);
}

// Why there is nothing to show, wrapped at the viewer's width.
void paintMessage(const Launcher& launcher)
{
    const std::string text = logHeaderText(launcher.logViewer.log);
    float y = kRowsTop;
    for (size_t start = 0; start < text.size() && y + 8 <= rowsBottom(launcher); y += kRowPitch) {
        const size_t length = bytesForColumns(text, start, logColumns());
        drawText(launcher.renderer, kListLeft, y, std::string_view(text).substr(start, length),
                 kTextMuted, 1);
        start += length;
    }
}

void paintRows(Launcher& launcher)
{
    LogViewer& v = launcher.logViewer;
    SDL_Renderer* r = launcher.renderer;
    const int32_t page = logPageRows(launcher);
    const int32_t last = logLastTop(v, page);
    v.top = v.atEnd ? last : std::clamp(v.top, 0, last);
    const int32_t end = std::min(v.top + page, static_cast<int32_t>(v.rows.size()));
    for (int32_t i = v.top; i < end; ++i) {
        const LogRow& row = v.rows[i];
        const std::string_view text =
            std::string_view(v.log.lines[row.line].text).substr(row.start, row.length);
        const float x = kListLeft + (row.start > 0 ? 8.0f * kContinuationIndent : 0);
        drawText(r, x, kRowsTop + static_cast<float>(i - v.top) * kRowPitch, text, kTextNormal, 1);
    }
    if (last > 0) {
        const float band = static_cast<float>(page) * kRowPitch;
        paintScrollBar(r, kRowsTop, band, static_cast<float>(v.rows.size()) * kRowPitch,
                       static_cast<float>(v.top) * kRowPitch, static_cast<float>(last) * kRowPitch);
    }
}

} // namespace

void drawLogViewer(Launcher& launcher)
{
    // The screens below are hidden, so nothing may hit their controls.
    launcher.resetRect = {};
    launcher.rowRects.clear();
    launcher.chipRects.clear();
    launcher.picker.rowRects.clear();
    launcher.picker.placeRects.clear();
    launcher.picker.closeRect = {};
    paintHeading(launcher);
    if (launcher.logViewer.log.lines.empty()) {
        paintMessage(launcher);
    } else {
        paintRows(launcher);
    }
}

std::string logHintText(const Launcher& launcher)
{
    if (!launcher.usingGamepad) {
        return "PgUp/Dn Page - C Copy - Esc Close";
    }
    return playStationPadPresent() ? "L1/R1 Page - Square Copy - O Close"
                                   : "LB/RB Page - X Copy - B Close";
}

std::string logDescriptionText(const Launcher& launcher)
{
    const LogViewer& v = launcher.logViewer;
    if (!v.atEnd) {
        return "Scrolled up: new lines are added below";
    }
    return launcher.buildProcess != nullptr ? "New lines appear as the build writes them"
                                            : "The newest lines are at the bottom";
}

std::string logButtonLabel(const Launcher& launcher)
{
    if (!launcher.usingGamepad) {
        return "Log (L)";
    }
    return playStationPadPresent() ? "Log (Tri)" : "Log (Y)";
}
