#include "app/log_viewer_input.h"

#include <algorithm>
#include <string>

#include "app/loop.h"
#include "core/launcher.h"
#include "core/util.h"
#include "tasks/build_log.h"
#include "ui/log_viewer.h"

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
    v.log = readBuildLogEnd(buildLogPath(launcher.gameRoot));
    v.nextFollow = ticksNow() + kLogFollowMs;
    refreshLogRows(v, logPageRows(launcher));
    // The viewer covers the rows; their hover is for controls now hidden.
    launcher.hoverRow = -1;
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
    v = LogViewer{};
}

void scrollLogViewer(Launcher& launcher, int32_t rows)
{
    LogViewer& v = launcher.logViewer;
    const int32_t last = logLastTop(v, logPageRows(launcher));
    const int64_t top = static_cast<int64_t>(std::min(v.top, last)) + rows;
    v.top = static_cast<int32_t>(std::clamp<int64_t>(top, 0, last));
    v.atEnd = v.top == last;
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
    const int32_t pageRows = logPageRows(launcher);
    const int32_t lastRow = std::min(v.top + pageRows, static_cast<int32_t>(v.rows.size())) - 1;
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
    if (now >= v.nextFollow) {
        v.nextFollow = now + kLogFollowMs;
        followBuildLog(v.log, buildLogPath(launcher.gameRoot));
    }
    refreshLogRows(v, logPageRows(launcher));
}

namespace {

// Rows one turn of the mouse wheel scrolls.
constexpr int32_t kWheelRows = 3;

enum class LogKey { line, page, home, end, copy, close };

struct LogBinding {
    SDL_Keycode key;
    ModRule mods;
    LogKey action;
    int32_t step = 0; // rows or pages, negative up
};

// The keys the viewer answers while it is open. F5, F11, Alt+Enter and
// Ctrl+Enter go on to the launcher's own keys; every other key does nothing
// here, so that nothing acts unseen on the screen the viewer covers.
constexpr LogBinding kLogKeys[] = {
    {SDLK_UP, ModRule::any, LogKey::line, -1},      // a row up
    {SDLK_DOWN, ModRule::any, LogKey::line, 1},     // a row down
    {SDLK_W, ModRule::plain, LogKey::line, -1},     // as Up
    {SDLK_S, ModRule::plain, LogKey::line, 1},      // as Down
    {SDLK_PAGEUP, ModRule::any, LogKey::page, -1},  // a page up
    {SDLK_PAGEDOWN, ModRule::any, LogKey::page, 1}, // a page down
    {SDLK_HOME, ModRule::any, LogKey::home},        // the first line held
    {SDLK_END, ModRule::any, LogKey::end},          // the newest line, following again
    {SDLK_C, ModRule::any, LogKey::copy},           // copy (Ctrl+C as well, as people press it)
    {SDLK_ESCAPE, ModRule::any, LogKey::close},     // back to the screen before
    {SDLK_BACKSPACE, ModRule::any, LogKey::close},  // the same as Escape
};

// Keys of the launcher that work on every screen.
bool isGlobalKey(const SDL_KeyboardEvent& key)
{
    return key.key == SDLK_F5 || key.key == SDLK_F11 ||
           (key.key == SDLK_RETURN && (key.mod & (SDL_KMOD_CTRL | SDL_KMOD_ALT)) != 0);
}

void runLogKey(Launcher& launcher, const LogBinding& binding)
{
    switch (binding.action) {
    case LogKey::line:
        scrollLogViewer(launcher, binding.step);
        break;
    case LogKey::page:
        scrollLogViewer(launcher, binding.step * logPageRows(launcher));
        break;
    case LogKey::home:
        scrollLogViewer(launcher, INT32_MIN / 2);
        break;
    case LogKey::end:
        scrollLogViewer(launcher, INT32_MAX / 2);
        break;
    case LogKey::copy:
        copyLogLines(launcher);
        break;
    case LogKey::close:
        closeLogViewer(launcher);
        break;
    }
}

bool handleLogKey(Launcher& launcher, const SDL_KeyboardEvent& key)
{
    if (isGlobalKey(key)) {
        return false;
    }
    inputPrologue(launcher, false);
    for (const LogBinding& binding : kLogKeys) {
        if (binding.key == key.key && modifiersAllow(binding.mods, key.mod)) {
            runLogKey(launcher, binding);
            break;
        }
    }
    return true;
}

// Returns false for the Start button, which asks to play as everywhere.
bool handleLogButton(Launcher& launcher, Uint8 button)
{
    switch (button) {
    case SDL_GAMEPAD_BUTTON_START:
        return false;
    case SDL_GAMEPAD_BUTTON_EAST:
    case SDL_GAMEPAD_BUTTON_BACK:
        closeLogViewer(launcher);
        break;
    case SDL_GAMEPAD_BUTTON_WEST:
        copyLogLines(launcher);
        break;
    case SDL_GAMEPAD_BUTTON_LEFT_SHOULDER:
        scrollLogViewer(launcher, -logPageRows(launcher));
        break;
    case SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER:
        scrollLogViewer(launcher, logPageRows(launcher));
        break;
    default:
        break;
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
    case SDL_EVENT_KEY_DOWN:
        return handleLogKey(launcher, event.key);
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
        // Any amount that is not an upward turn moves down, as on the tabs.
        scrollLogViewer(launcher, event.wheel.y > 0 ? -kWheelRows : kWheelRows);
        return true;
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
        if (!windowFocused) {
            return true;
        }
        inputPrologue(launcher, true);
        return handleLogButton(launcher, event.gbutton.button);
    default:
        return false;
    }
}

void logViewerNavigate(Launcher& launcher, int32_t, int32_t dy)
{
    if (dy != 0) {
        scrollLogViewer(launcher, dy);
    }
}
