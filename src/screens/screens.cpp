#include "screens/screens.h"

#include <iterator>
#include <utility>

#include "core/launcher.h"
#include "screens/log_viewer.h"
#include "screens/picker.h"
#include "screens/tabs.h"
#include "tasks/build.h"
#include "ui/canvas.h"
#include "ui/draw.h"
#include "ui/draw_list.h"
#include "ui/footer.h"
#include "ui/messages.h"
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

namespace {

// A look at the game folder that goes on without a word of its own (the
// build's progress and lock, the log viewer's reads) has gone unanswered
// for kFolderAnswerMs: said in the footer until it answers.
bool gameFolderSilent(const Launcher& launcher)
{
    return buildFolderSilent(launcher.build, ticksNow()) || logViewerSilent(launcher.logViewer);
}

} // namespace

bool footerShowsStatus(const Launcher& launcher)
{
    return !isEmpty(launcher.statusMessage) ||
           confirmationArmed(launcher.buildConfirm, ticksNow()) || gameFolderSilent(launcher);
}

std::string footerDescriptionText(const Launcher& launcher)
{
    if (!isEmpty(launcher.statusMessage)) {
        return wordMessage(launcher.statusMessage, drawnLanguage(launcher));
    }
    // An armed confirmation keeps saying what its second press does.
    if (confirmationArmed(launcher.buildConfirm, ticksNow())) {
        return wordMessage(launcher.buildConfirm.said, drawnLanguage(launcher));
    }
    if (gameFolderSilent(launcher)) {
        return wordMessage({MessageId::folderNotAnswering, {}}, drawnLanguage(launcher));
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

namespace {

ChangedParts wholeCanvas()
{
    ChangedParts whole;
    whole.parts[0] = {0, 0, kCanvasWidth, kCanvasHeight};
    whole.count = 1;
    return whole;
}

// Paints the frame into the canvas texture and shows it in the window:
// when the canvas still holds the frame on screen, only the parts the
// calls changed are painted again. The shrink into the window stays whole:
// the software renderer's smooth shrink of a part differs in its last bits
// from the whole one's, and on OpenGL (llvmpipe) a shrink of parts through
// a kept window-sized texture measured no cheaper than the whole shrink.
void paintViaCanvas(Launcher& launcher, bool whole)
{
    ScreenMemory& screen = launcher.screen;
    ChangedParts changed;
    const bool inParts =
        !whole && screen.canvasHolds == launcher.canvas &&
        changedParts(screen.shown, screen.next, {kCanvasWidth, kCanvasHeight}, changed);
    if (inParts && SDL_SetRenderTarget(launcher.renderer, launcher.canvas) &&
        playFrameParts(launcher.renderer, screen, screen.next, changed)) {
        screen.repainted = changed;
        endCanvasFrame(launcher);
        return;
    }
    beginCanvasFrame(launcher);
    playFrame(launcher.renderer, screen, screen.next);
    screen.canvasHolds = launcher.canvas;
    screen.repainted = wholeCanvas();
    endCanvasFrame(launcher);
}

} // namespace

bool paintChangedFrame(Launcher& launcher)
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
    if (launcher.drawViaCanvas) {
        paintViaCanvas(launcher, settling || !screen.shownValid);
    } else {
        playFrame(launcher.renderer, screen, screen.next);
        screen.repainted = wholeCanvas();
    }
    std::swap(screen.shown, screen.next);
    screen.shownValid = true;
    return true;
}

bool drawFrame(Launcher& launcher)
{
    if (!paintChangedFrame(launcher)) {
        return false;
    }
    SDL_RenderPresent(launcher.renderer);
    return true;
}

void forgetShownFrame(Launcher& launcher)
{
    launcher.screen.shownValid = false;
}
