#include "app/log_viewer_input.h"

#include <algorithm>
#include <optional>
#include <string>

#include "app/selection.h"
#include "core/launcher.h"
#include "core/navigation.h"
#include "core/util.h"
#include "tasks/build_log.h"
#include "ui/log_viewer.h"

namespace {

void scrollRows(Launcher& launcher, int32_t rows)
{
    scrollLogRows(launcher.logViewer, logListLines(launcher), rows);
}

// What the viewer says while the first read of the log has not answered.
constexpr const char* kLogReading = "Reading private/build.log...";

void setLogMessage(BuildLogTail& log, const char* message)
{
    if (log.message != message) {
        log.message = message;
        ++log.version;
    }
}

// Takes the answer of the read of the log's end, or says that the folder
// does not answer; a late answer is still taken.
void pollLogOpening(LogViewer& v, uint64_t now)
{
    if (std::optional<BuildLogTail> log = takeFolderAnswer(*v.opening)) {
        const uint64_t version = v.log.version;
        v.log = std::move(*log);
        v.log.version = version + 1;
        v.opening.reset();
        v.nextFollow = now + kLogFollowMs;
    } else if (folderJobSilent(*v.opening, now)) {
        setLogMessage(v.log, kFolderNotAnswering);
    }
}

// Takes the answer of a follow, or says that the folder does not answer
// (the next follow then reads the log afresh).
void pollLogFollowing(LogViewer& v, uint64_t now)
{
    if (std::optional<LogFollowRead> read = takeFolderAnswer(*v.following)) {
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
    v.buildRanAtOpen = launcher.buildProcess != nullptr;
    v.buildStartedAtOpen = launcher.buildStartedAt;
    const std::string path = buildLogPath(launcher.gameRoot);
    const uint64_t now = ticksNow();
    v.nextFollow = now + kLogFollowMs;
    v.opening = startFolderJob<BuildLogTail>([path] { return readBuildLogEnd(path); }, now);
    if (v.opening == nullptr) {
        v.log = readBuildLogEnd(path); // no thread to be had: read here
    } else {
        v.log.message = kLogReading;
    }
    refreshLogRows(v, logListLines(launcher));
    // The viewer covers the rows; their hover is for controls now hidden.
    clearListHover(launcher.list);
    launcher.hoverChip = -1;
}

void closeLogViewer(Launcher& launcher)
{
    LogViewer& v = launcher.logViewer;
    const bool sameBuild = (launcher.buildProcess != nullptr) == v.buildRanAtOpen &&
                           launcher.buildStartedAt == v.buildStartedAtOpen;
    if (launcher.statusMessage.empty() && sameBuild) {
        launcher.statusMessage = std::move(v.savedStatus);
    }
    abandonFolderJob(v.opening);
    abandonFolderJob(v.following);
    v = LogViewer{};
}

void copyLogLines(Launcher& launcher)
{
    const LogViewer& v = launcher.logViewer;
    if (v.log.lines.empty()) {
        launcher.statusMessage = "No log lines to copy";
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
        launcher.statusMessage = std::string("Cannot copy to the clipboard: ") + SDL_GetError();
        return;
    }
    const size_t n = end - begin;
    launcher.statusMessage = "Copied the last " + std::to_string(n) +
                             (n == 1 ? " line" : " lines") + " shown to the clipboard";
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

// What the viewer does for each navigation action; false for the actions
// it leaves to the launcher (play, fullscreen), which work as on every
// screen. Every other action does nothing here, so that nothing acts
// unseen on the screen the viewer covers (Enter would start a build).
bool answerNavAction(Launcher& launcher, NavAction action)
{
    const int32_t page = logPageRows(launcher);
    switch (action) {
    case NavAction::up:
        scrollRows(launcher, -1);
        return true;
    case NavAction::down:
        scrollRows(launcher, 1);
        return true;
    case NavAction::scrollUp:
        scrollRows(launcher, -kWheelRows);
        return true;
    case NavAction::scrollDown:
        scrollRows(launcher, kWheelRows);
        return true;
    case NavAction::previous:
        scrollRows(launcher, -page);
        return true;
    case NavAction::next:
        scrollRows(launcher, page);
        return true;
    case NavAction::first:
        scrollRows(launcher, INT32_MIN / 2);
        return true;
    case NavAction::last:
        scrollRows(launcher, INT32_MAX / 2);
        return true;
    case NavAction::copy:
        copyLogLines(launcher);
        return true;
    case NavAction::back:
    case NavAction::leave:
        closeLogViewer(launcher);
        return true;
    case NavAction::play:
    case NavAction::fullscreen:
        return false;
    case NavAction::left:
    case NavAction::right:
    case NavAction::activate:
    case NavAction::showLog:
    case NavAction::none:
        return true;
    }
    return true;
}

// Close closes; a tab closes the viewer and then changes to it as usual.
// Every other click goes on: the hit areas of the screens the viewer
// covers are empty while it is painted, so only the sidebar and the
// progress panel's buttons answer.
bool handleLogClick(Launcher& launcher, float x, float y)
{
    LogViewer& v = launcher.logViewer;
    if (pointInRect(x, y, v.closeRect)) {
        closeLogViewer(launcher);
        return true;
    }
    if (firstHit(launcher.tabRects.data(), launcher.tabRects.size(), x, y) >= 0) {
        closeLogViewer(launcher);
    }
    return false;
}

} // namespace

bool handleLogViewerEvent(Launcher& launcher, const SDL_Event& event, bool windowFocused)
{
    if (!launcher.logViewer.open) {
        return false;
    }
    LogViewer& v = launcher.logViewer;
    switch (event.type) {
    case SDL_EVENT_KEY_DOWN: {
        // Play and fullscreen go on to the launcher's own handling, which
        // runs the input prologue itself.
        const NavAction action = keyAction(event.key.key, event.key.mod);
        if (action == NavAction::play || action == NavAction::fullscreen) {
            return false;
        }
        inputPrologue(launcher, false);
        return answerNavAction(launcher, action);
    }
    case SDL_EVENT_MOUSE_MOTION:
        v.hoverClose = pointInRect(event.motion.x, event.motion.y, v.closeRect);
        return false;
    case SDL_EVENT_WINDOW_MOUSE_LEAVE:
        v.hoverClose = false;
        return false;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
        if (event.button.button != SDL_BUTTON_LEFT) {
            return false;
        }
        inputPrologue(launcher, false);
        return handleLogClick(launcher, event.button.x, event.button.y);
    case SDL_EVENT_MOUSE_WHEEL:
        return answerNavAction(launcher, wheelAction(event.wheel.y));
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
        if (!windowFocused) {
            return true;
        }
        inputPrologue(launcher, true);
        return answerNavAction(launcher, padButtonAction(event.gbutton.button));
    default:
        return false;
    }
}

void logViewerNavigate(Launcher& launcher, int32_t, int32_t dy)
{
    if (dy != 0) {
        answerNavAction(launcher, dy < 0 ? NavAction::up : NavAction::down);
    }
}
