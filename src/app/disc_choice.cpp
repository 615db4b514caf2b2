#include "app/disc_choice.h"

#include "app/selection.h"
#include "core/launcher.h"
#include "core/util.h"
#include "tasks/build.h"
#include "tasks/disc_search.h"

namespace {

const SDL_DialogFileFilter kIsoFilters[] = {
    {"Xbox disc image", "iso;xiso"},
    {"All files", "*"},
};

bool isDiscImagePath(const std::string& path)
{
    if (!hasDiscImageExtension(path)) {
        return false;
    }
    SDL_PathInfo info;
    return SDL_GetPathInfo(path.c_str(), &info) && info.type == SDL_PATHTYPE_FILE;
}

} // namespace

void showIsoDialog(Launcher& launcher)
{
    if (launcher.steamMode) {
        // Steam's Game Mode has no file-chooser portal that answers, and a
        // request nobody answers never reaches the callback: the picker is
        // the one way there that cannot stall.
        openDiscPicker(launcher);
        return;
    }
    SDL_ShowOpenFileDialog(isoDialogCallback, nullptr, launcher.window, kIsoFilters,
                           SDL_arraysize(kIsoFilters), nullptr, false);
}

namespace {

// A dialog that failed (no portal, no zenity, or it could not start): the
// main loop gets SDL's reason and opens the disc picker, so choosing a disc
// never silently does nothing. The text may be missing when memory ran out.
void postDialogFailure()
{
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_EVENT_USER;
    event.user.code = kIsoDialogFailedCode;
    event.user.data1 = SDL_strdup(SDL_GetError());
    if (!SDL_PushEvent(&event)) {
        SDL_free(event.user.data1);
    }
}

} // namespace

void SDLCALL isoDialogCallback(void*, const char* const* filelist, int)
{
    // Runs on whatever thread SDL completes the dialog on: it touches no
    // launcher state, only copies the path (or the failure) into an event
    // for the main loop.
    if (filelist == nullptr) {
        postDialogFailure();
        return;
    }
    // A cancel: no entry, or (as SDL's zenity dialog reports it) one empty
    // path, which could never name a disc anyway.
    if (filelist[0] == nullptr || filelist[0][0] == '\0') {
        return;
    }
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_EVENT_USER;
    event.user.code = kIsoChosenCode;
    event.user.data1 = SDL_strdup(filelist[0]);
    if (event.user.data1 == nullptr) {
        return;
    }
    if (!SDL_PushEvent(&event)) {
        // Not queued (filtered or the queue is full): nobody else will free it.
        SDL_free(event.user.data1);
    }
}

bool acceptIsoPath(Launcher& launcher, const std::string& path)
{
    if (launcher.buildProcess != nullptr) {
        launcher.statusMessage = kWaitForBuild;
        return false;
    }
    if (launcher.updateInstalling) {
        launcher.statusMessage = kWaitForUpdate;
        return false;
    }
    if (!isDiscImagePath(path)) {
        launcher.statusMessage = "Choose your Disc 2 .iso or .xiso image";
        moveTo(launcher, kGameTab, kDiscImagePos);
        return false;
    }
    launcher.isoPath = path;
    moveTo(launcher, kGameTab, kBuildGamePos);
    launcher.statusMessage = discStatusText(launcher);
    return true;
}

void isoDialogFailed(Launcher& launcher, const std::string& reason)
{
    openDiscPicker(launcher);
    launcher.picker.dialogError = reason;
    launcher.statusMessage = "No system file dialog. Choose the disc here";
}

void openDiscPicker(Launcher& launcher)
{
    if (launcher.picker.open) {
        return;
    }
    DiscPicker& p = launcher.picker;
    p = DiscPicker{};
    p.open = true;
    p.places = discPlaces(placeSourcesFromEnvironment(launcher.gameRoot));
    std::vector<std::string> roots;
    for (const DiscPlace& place : p.places) {
        roots.push_back(place.path);
    }
    p.foundSearch = startDiscSearch(roots, kFoundSearchLimits);
    // The picker stands for the Disc 2 ISO row; the launcher's hovers are
    // for controls it covers.
    moveTo(launcher, kGameTab, kDiscImagePos);
    clearListHover(launcher.list);
    launcher.hoverChip = -1;
}

void closeDiscPicker(Launcher& launcher)
{
    launcher.picker = DiscPicker{};
}
