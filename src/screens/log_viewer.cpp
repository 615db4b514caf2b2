#include "screens/log_viewer.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/launcher.h"
#include "core/navigation.h"
#include "core/text_cells.h"
#include "core/util.h"
#include "tasks/build_log.h"
#include "ui/hints.h"
#include "ui/layout.h"
#include "ui/list_paint.h"
#include "ui/messages.h"
#include "ui/paint.h"
#include "ui/text_fit.h"

namespace {

// Layout of the viewer (canvas pixels), on the row list's edges.
constexpr float kTitleY = kHeadingTitleY;          // "Build Log", scale 2
constexpr float kSubtitleY = kHeadingDescriptionY; // what is shown
constexpr SDL_FRect kHairline{kListLeft, kHeadingHairlineY, kListRight - kListLeft, 1};
constexpr float kRowsTop = kHeadingHairlineY + 6; // first row of text
constexpr float kRowHeightPx = 8;                 // the font's height
constexpr float kRowPitchPx = 10;                 // and a gap of 2
// Rows end left of the scroll bar whether it shows or not, so that the
// wrapping does not change with it.
constexpr float kTextRight = kScrollBarX - kScrollBarGap;
// Rows that continue a wrapped line start this many characters in, so that
// each line of the log starts at the left edge.
constexpr size_t kContinuationIndent = 2;

constexpr const char* kTitle = "Build Log";
constexpr const char* kCloseLabel = "Close";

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

// The first row of line `line`, or the row count when it has none.
int32_t firstRowOfLine(const std::vector<LogRow>& rows, uint32_t line)
{
    const auto it = std::lower_bound(rows.begin(), rows.end(), line,
                                     [](const LogRow& row, uint32_t l) { return row.line < l; });
    return static_cast<int32_t>(it - rows.begin());
}

void scrollToRow(LogViewer& viewer, int32_t row)
{
    viewer.list.scroll =
        std::clamp(static_cast<float>(row) * kRowPitchPx, 0.0f, viewer.list.maxScroll);
    viewer.atEnd = viewer.list.scroll >= viewer.list.maxScroll;
}

} // namespace

size_t logColumns()
{
    return static_cast<size_t>((kTextRight - kListLeft) / 8);
}

int32_t logPageRows(const Launcher& launcher)
{
    const float band = rowAreaFor(launcher).listBottom - kRowsTop;
    return std::max(1, static_cast<int32_t>(band / kRowPitchPx));
}

ListLines logListLines(const Launcher& launcher)
{
    ListLines lines;
    lines.count = static_cast<int32_t>(launcher.logViewer.rows.size());
    lines.top = kRowsTop;
    lines.bottom = kRowsTop + static_cast<float>(logPageRows(launcher)) * kRowPitchPx;
    lines.rowHeight = kRowHeightPx;
    lines.pitch = kRowPitchPx;
    lines.contentHeight = static_cast<float>(lines.count) * kRowPitchPx;
    lines.focusShown = false;
    return lines;
}

int32_t logTopRow(const LogViewer& viewer)
{
    return static_cast<int32_t>(viewer.list.scroll / kRowPitchPx);
}

int32_t logBottomRow(const LogViewer& viewer, const ListLines& lines)
{
    const int32_t page = static_cast<int32_t>((lines.bottom - lines.top) / kRowPitchPx);
    return std::min(logTopRow(viewer) + page, lines.count) - 1;
}

void settleLogView(LogViewer& viewer, const ListLines& lines)
{
    viewer.list.maxScroll = std::max(0.0f, lines.contentHeight - (lines.bottom - lines.top));
    viewer.list.scroll = viewer.atEnd ? viewer.list.maxScroll
                                      : std::clamp(viewer.list.scroll, 0.0f, viewer.list.maxScroll);
}

void scrollLogRows(LogViewer& viewer, const ListLines& lines, int32_t rows)
{
    settleLogView(viewer, lines);
    const int64_t row = static_cast<int64_t>(logTopRow(viewer)) + rows;
    scrollToRow(viewer, static_cast<int32_t>(std::clamp<int64_t>(row, 0, lines.count)));
}

void wrapLogRows(const BuildLogEnd& log, size_t columns, std::vector<LogRow>& rows)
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

void refreshLogRows(LogViewer& viewer, const ListLines& before)
{
    if (viewer.rowsVersion == viewer.log.version) {
        settleLogView(viewer, before);
        return;
    }
    // The line at the top, by its number across follows, and how far into
    // it the top row starts.
    const int32_t top = logTopRow(viewer);
    const bool hadRows = top < static_cast<int32_t>(viewer.rows.size());
    const uint64_t topLine = hadRows ? viewer.rows[top].line + viewer.droppedBefore : 0;
    const uint32_t topStart = hadRows ? viewer.rows[top].start : 0;
    wrapLogRows(viewer.log, logColumns(), viewer.rows);
    viewer.rowsVersion = viewer.log.version;
    viewer.droppedBefore = viewer.log.droppedLines;
    ListLines lines = before;
    lines.count = static_cast<int32_t>(viewer.rows.size());
    lines.contentHeight = static_cast<float>(lines.count) * kRowPitchPx;
    settleLogView(viewer, lines);
    if (viewer.atEnd || !hadRows || topLine < viewer.log.droppedLines) {
        return;
    }
    const uint32_t line = static_cast<uint32_t>(topLine - viewer.log.droppedLines);
    int32_t row = firstRowOfLine(viewer.rows, line);
    while (row + 1 < lines.count && viewer.rows[row + 1].line == line &&
           viewer.rows[row + 1].start <= topStart) {
        ++row;
    }
    scrollToRow(viewer, row);
}

std::string logHeaderText(const BuildLogEnd& log, int32_t language)
{
    if (log.failure) {
        // The launcher's own words (the read under way, a silent folder)
        // have their translation; the system's words stay as it says them.
        return std::string(translate(language, log.failure->reason));
    }
    const size_t n = log.lines.size();
    if (n == 0) {
        return wordMessage({MessageId::logEmpty, {}}, language);
    }
    return wordMessage({log.wholeFile ? MessageId::logAllLines : MessageId::logLastLines,
                        {countArg("count", n), fileSizeArg("size", log.fileSize)}},
                       language);
}

namespace {

// What is shown, in the cells left of the Close button, so that it never
// runs under the button whatever its label's length.
std::string subtitle(const BuildLogEnd& log, int32_t language, const SDL_FRect& close)
{
    const float room = close.x - kHeadingButtonGap - kListLeft;
    const size_t cells = room > 0 ? static_cast<size_t>(room / 8) : 0;
    // With nothing to show, the band below says why in full.
    return cellPrefix(log.lines.empty() ? wordMessage({MessageId::logNothingToShow, {}}, language)
                                        : logHeaderText(log, language),
                      cells);
}

void paintHeading(Launcher& launcher)
{
    SDL_Renderer* r = launcher.renderer;
    LogViewer& v = launcher.logViewer;
    drawText(r, kListLeft, kTitleY, shownText(launcher, kTitle), kTextBright, 2);
    const std::string_view closeLabel = shownText(launcher, kCloseLabel);
    launcher.hits.logCloseRect = headingButtonRect(closeLabel);
    drawText(r, kListLeft, kSubtitleY,
             subtitle(v.log, drawnLanguage(launcher), launcher.hits.logCloseRect), kTextMuted, 1);
    paintHeadingButton(r, launcher.hits.logCloseRect, closeLabel, v.hoverClose);
    fillRect(r, kHairline, kTextBright, 22);
}

// Why there is nothing to show, wrapped at the viewer's width.
void paintMessage(const Launcher& launcher, const ListLines& lines)
{
    // A sentence: broken between words (and after the slashes of a path),
    // as the footer breaks its lines.
    const size_t rows = static_cast<size_t>((lines.bottom - lines.top) / kRowPitchPx);
    float y = lines.top;
    for (const std::string& line :
         fitSentence(logHeaderText(launcher.logViewer.log, drawnLanguage(launcher)),
                     8.0f * static_cast<float>(logColumns()), rows)) {
        drawText(launcher.renderer, kListLeft, y, line, kTextMuted, 1);
        y += kRowPitchPx;
    }
}

void paintRow(const Launcher& launcher, const ListLine& line)
{
    const LogViewer& v = launcher.logViewer;
    const LogRow& row = v.rows[line.index];
    const std::string_view text =
        std::string_view(v.log.lines[row.line].text).substr(row.start, row.length);
    const float x = kListLeft + (row.start > 0 ? 8.0f * kContinuationIndent : 0);
    drawText(launcher.renderer, x, line.box.y, text, kTextNormal, 1);
}

} // namespace

void drawLogViewer(Launcher& launcher)
{
    paintHeading(launcher);
    LogViewer& v = launcher.logViewer;
    const ListLines lines = logListLines(launcher);
    if (v.log.lines.empty()) {
        paintMessage(launcher, lines);
        return;
    }
    settleLogView(v, lines);
    paintList(
        launcher.renderer, v.list, lines, [&](const ListLine& line) { paintRow(launcher, line); },
        [] {});
}

std::string logHintText(const Launcher& launcher)
{
    return composeHint({{{NavAction::previous, NavAction::next}, "Page"},
                        {{NavAction::copy, NavAction::none}, "Copy"},
                        {{NavAction::back, NavAction::none}, "Close"}},
                       hintDevice(launcher), drawnLanguage(launcher));
}

std::string logDescriptionText(const Launcher& launcher)
{
    if (!launcher.logViewer.atEnd) {
        return wordMessage({MessageId::logScrolledUp, {}}, drawnLanguage(launcher));
    }
    return wordMessage(
        {launcher.build.process != nullptr ? MessageId::logFollowing : MessageId::logNewestAtBottom,
         {}},
        drawnLanguage(launcher));
}

namespace {

void scrollRows(Launcher& launcher, int32_t rows)
{
    scrollLogRows(launcher.logViewer, logListLines(launcher), rows);
}

// What the viewer says while the first read of the log has not answered.
constexpr const char* kLogReading = "Reading private/build.log...";

// The lines cannot be shown (yet): `message` says why in their place.
void setLogMessage(BuildLogEnd& log, const char* message)
{
    if (!log.failure || log.failure->reason != message) {
        log.failure = failureSaying(message);
        ++log.version;
    }
}

// Takes the answer of the read of the log's end, or says that the folder
// does not answer; a late answer is still taken.
void pollLogOpening(LogViewer& v, uint64_t now)
{
    if (std::optional<BuildLogEnd> log = takeFolderAnswer(*v.opening)) {
        const uint64_t version = v.log.version;
        v.log = std::move(*log);
        v.log.version = version + 1;
        v.opening.reset();
        v.nextFollow = now + kLogFollowMs;
    } else if (folderJobSilent(*v.opening, now)) {
        setLogMessage(v.log, kFolderNotAnswering);
    }
}

// Takes the answer of a follow, or says that the folder does not answer.
// A late answer ends that: what it read is shown as any follow's would be.
void pollLogFollowing(LogViewer& v, uint64_t now)
{
    if (std::optional<LogFollowRead> read = takeFolderAnswer(*v.following)) {
        if (v.log.failure && v.log.failure->reason == kFolderNotAnswering) {
            v.log.failure.reset();
            ++v.log.version;
        }
        applyLogFollow(v.log, std::move(*read));
        v.following.reset();
    } else if (folderJobSilent(*v.following, now)) {
        setLogMessage(v.log, kFolderNotAnswering);
    }
}

void startLogFollowing(LogViewer& v, const std::string& path, uint64_t now)
{
    const LogFollowFrom from = followFrom(v.log);
    auto work = [from, path] { return readLogFollow(from, path); };
    v.following = startFolderJob<LogFollowRead>(work, now);
    if (v.following == nullptr) {
        applyLogFollow(v.log, work()); // no thread to be had: read here
    }
}

} // namespace

void openLogViewer(Launcher& launcher)
{
    LogViewer& v = launcher.logViewer;
    if (v.open) {
        return;
    }
    v = LogViewer{};
    v.open = true;
    v.savedStatus = launcher.clearedStatus;
    v.buildRanAtOpen = launcher.build.process != nullptr;
    v.buildStartedAtOpen = launcher.build.startedAt;
    const std::string path = buildLogPath(launcher.gameRoot);
    const uint64_t now = ticksNow();
    v.nextFollow = now + kLogFollowMs;
    v.opening = startFolderJob<BuildLogEnd>([path] { return readBuildLogEnd(path); }, now);
    if (v.opening == nullptr) {
        v.log = readBuildLogEnd(path); // no thread to be had: read here
    } else {
        v.log.failure = failureSaying(kLogReading);
    }
    refreshLogRows(v, logListLines(launcher));
    // The viewer covers the rows; their hover is for controls now hidden.
    clearListHover(launcher.list);
    launcher.hoverChip = -1;
}

void closeLogViewer(Launcher& launcher)
{
    LogViewer& v = launcher.logViewer;
    const bool sameBuild = (launcher.build.process != nullptr) == v.buildRanAtOpen &&
                           launcher.build.startedAt == v.buildStartedAtOpen;
    if (isEmpty(launcher.statusMessage) && sameBuild) {
        launcher.statusMessage = std::move(v.savedStatus);
    }
    abandonFolderJob(v.opening);
    abandonFolderJob(v.following);
    v = LogViewer{};
}

Message clipboardFailedMessage(std::string_view reason)
{
    return {MessageId::clipboardFailed, {textArg("reason", std::string(reason))}};
}

Message copiedLinesMessage(size_t lines)
{
    return {MessageId::copiedLines, {numberArg("count", lines)}};
}

void copyLogLines(Launcher& launcher)
{
    const LogViewer& v = launcher.logViewer;
    if (v.log.lines.empty()) {
        launcher.statusMessage = {MessageId::nothingToCopy, {}};
        return;
    }
    // The lines up to the last one on screen, so that what is copied is
    // what the player scrolled to.
    const int32_t lastRow = logBottomRow(v, logListLines(launcher));
    const size_t end = lastRow >= 0 ? v.rows[lastRow].line + 1 : v.log.lines.size();
    const size_t begin = end > kLogCopyLines ? end - kLogCopyLines : 0;
    std::string text;
    for (size_t i = begin; i < end; ++i) {
        text += v.log.lines[i].text;
        text += '\n';
    }
    if (!SDL_SetClipboardText(text.c_str())) {
        launcher.statusMessage = clipboardFailedMessage(SDL_GetError());
        return;
    }
    const size_t n = end - begin;
    launcher.statusMessage = copiedLinesMessage(n);
}

bool logViewerSilent(const LogViewer& viewer)
{
    // Said by the poll while a read waits, and taken back by the poll that
    // takes its answer.
    return viewer.open && viewer.log.failure && viewer.log.failure->reason == kFolderNotAnswering;
}

void pollLogViewer(Launcher& launcher)
{
    LogViewer& v = launcher.logViewer;
    if (!v.open) {
        return;
    }
    const uint64_t now = ticksNow();
    if (v.opening != nullptr) {
        pollLogOpening(v, now);
    } else if (v.following != nullptr) {
        pollLogFollowing(v, now);
    } else if (now >= v.nextFollow) {
        v.nextFollow = now + kLogFollowMs;
        startLogFollowing(v, buildLogPath(launcher.gameRoot), now);
    }
    refreshLogRows(v, logListLines(launcher));
}

namespace {

// Rows one turn of the mouse wheel scrolls.
constexpr int32_t kWheelRows = 3;

// What the viewer does for each navigation action. An action it has no
// use for does nothing here, so that nothing acts unseen on the screen the
// viewer covers (Enter would start a build).
ScreenAnswer answerNavAction(Launcher& launcher, NavAction action)
{
    const int32_t page = logPageRows(launcher);
    switch (action) {
    case NavAction::up:
        scrollRows(launcher, -1);
        return {};
    case NavAction::down:
        scrollRows(launcher, 1);
        return {};
    case NavAction::scrollUp:
        scrollRows(launcher, -kWheelRows);
        return {};
    case NavAction::scrollDown:
        scrollRows(launcher, kWheelRows);
        return {};
    case NavAction::previous:
        scrollRows(launcher, -page);
        return {};
    case NavAction::next:
        scrollRows(launcher, page);
        return {};
    case NavAction::first:
        scrollRows(launcher, INT32_MIN / 2);
        return {};
    case NavAction::last:
        scrollRows(launcher, INT32_MAX / 2);
        return {};
    case NavAction::copy:
        copyLogLines(launcher);
        return {};
    case NavAction::back:
    case NavAction::leave:
        closeLogViewer(launcher);
        return {};
    case NavAction::play: // the frame's, on every screen
    case NavAction::fullscreen:
    case NavAction::left:
    case NavAction::right:
    case NavAction::activate:
    case NavAction::showLog:
    case NavAction::none:
        return {};
    }
    return {};
}

// Close closes. Every other click goes on to the frame: the hit areas of
// the screens the viewer covers are empty while it is painted, so only the
// sidebar (a tab closes the viewer and then changes to it as usual) and
// the progress panel's buttons answer.
ScreenAnswer clickLogViewer(Launcher& launcher, float x, float y)
{
    if (pointInRect(x, y, launcher.hits.logCloseRect)) {
        closeLogViewer(launcher);
        return {};
    }
    return passOn();
}

bool logViewerShown(const Launcher& launcher)
{
    return launcher.logViewer.open;
}

void hoverLogViewer(Launcher& launcher, float x, float y)
{
    launcher.logViewer.hoverClose = pointInRect(x, y, launcher.hits.logCloseRect);
}

void clearLogViewerHover(Launcher& launcher)
{
    launcher.logViewer.hoverClose = false;
}

bool logViewerHovered(const Launcher& launcher)
{
    return launcher.logViewer.hoverClose;
}

} // namespace

const Screen kLogViewerScreen = {
    .name = "build log",
    .shown = logViewerShown,
    .close = closeLogViewer,
    .answer = answerNavAction,
    .click = clickLogViewer,
    .hover = hoverLogViewer,
    .clearHover = clearLogViewerHover,
    .hovered = logViewerHovered,
    .paint = drawLogViewer,
    .hint = logHintText,
    .description = logDescriptionText,
    .showsBuildLog = true,
};
