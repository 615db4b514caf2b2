#include "screens/screens.h"

#include <iterator>
#include <utility>

#include "core/launcher.h"
#include "screens/log_viewer.h"
#include "screens/picker.h"
#include "screens/tabs.h"
#include "ui/canvas.h"
#include "ui/draw.h"
#include "ui/draw_list.h"
#include "ui/footer.h"
#include "ui/text_log.h"

namespace {

// clang-format off
// The screens, top first: the first one open is shown and takes the input.
constexpr const Screen* kScreens[] = {
    &kLogViewerScreen, // the build log, over a tab or the disc picker, which come back as they were
    &kPickerScreen,    // the launcher's own disc picker, in place of the Game tab's rows
    &kTabsScreen,      // the settings tabs: always open, under every other screen
};
// clang-format on

} // namespace

std::span<const Screen* const> screensOnTop()
{
    return kScreens;
}

const Screen& topScreen(const Launcher& launcher)
{
    for (const Screen* screen : kScreens) {
        if (screen->shown(launcher)) {
            return *screen;
        }
    }
    return *kScreens[std::size(kScreens) - 1];
}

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
    return topScreen(launcher).description(launcher);
}

namespace {

// Every call of the frame, in order, through the primitives of ui/paint.h.
void paintScreen(Launcher& launcher)
{
    resetHitAreas(launcher);
    paintFrameAround(launcher);
    const Screen& top = topScreen(launcher);
    top.paint(launcher);
    drawFooter(launcher, {top.hint(launcher), footerDescriptionText(launcher), top.showsBuildLog,
                          footerShowsStatus(launcher)});
}

} // namespace

void recordFrame(Launcher& launcher, FrameList& frame)
{
    startRecording(frame);
    paintScreen(launcher);
    stopRecording();
}

void paintFrameCallByCall(Launcher& launcher)
{
    paintScreen(launcher);
}

void paintFrame(Launcher& launcher)
{
    FrameList frame;
    recordFrame(launcher, frame);
    playFrame(launcher.renderer, launcher.screen, frame);
}

bool drawFrame(Launcher& launcher)
{
    ScreenMemory& screen = launcher.screen;
    recordFrame(launcher, screen.next);
    // The log hears each frame's texts as they are recorded, and keeps them
    // only when they changed, as the picture then does.
    endTextLogFrame();
    const bool settling = screen.settlingFrames > 0;
    if (!settling && screen.shownValid && sameFrame(screen.next, screen.shown)) {
        return false;
    }
    if (settling) {
        --screen.settlingFrames;
    }
    const bool viaCanvas = beginCanvasFrame(launcher);
    playFrame(launcher.renderer, screen, screen.next);
    if (viaCanvas) {
        endCanvasFrame(launcher);
    }
    SDL_RenderPresent(launcher.renderer);
    std::swap(screen.shown, screen.next);
    screen.shownValid = true;
    return true;
}

void forgetShownFrame(Launcher& launcher)
{
    launcher.screen.shownValid = false;
}
