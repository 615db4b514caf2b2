#include "screens/screens.h"

#include <iterator>

#include "core/launcher.h"
#include "screens/log_viewer.h"
#include "screens/picker.h"
#include "screens/tabs.h"
#include "ui/canvas.h"
#include "ui/draw.h"
#include "ui/footer.h"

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

std::string footerDescriptionText(const Launcher& launcher)
{
    if (!launcher.statusMessage.empty()) {
        return launcher.statusMessage;
    }
    return topScreen(launcher).description(launcher);
}

void paintFrame(Launcher& launcher)
{
    resetHitAreas(launcher);
    paintFrameAround(launcher);
    const Screen& top = topScreen(launcher);
    top.paint(launcher);
    drawFooter(launcher, {top.hint(launcher), footerDescriptionText(launcher), top.showsBuildLog});
}

void drawFrame(Launcher& launcher)
{
    const bool viaCanvas = beginCanvasFrame(launcher);
    paintFrame(launcher);
    if (viaCanvas) {
        endCanvasFrame(launcher);
    }
    SDL_RenderPresent(launcher.renderer);
}
