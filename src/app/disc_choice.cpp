#include "app/disc_choice.h"

#include <sys/stat.h>

#include <optional>
#include <vector>

#include "app/disc_check_task.h"
#include "app/selection.h"
#include "core/folder_job.h"
#include "core/launcher.h"
#include "core/signals.h"
#include "core/text_cells.h"
#include "core/util.h"
#include "screens/tabs.h"
#include "settings/settings_file.h"
#include "tasks/build.h"
#include "tasks/disc_reads.h"
#include "tasks/disc_search.h"
#include "ui/text_fit.h"

namespace {

const SDL_DialogFileFilter kIsoFilters[] = {
    {"Xbox disc image", "iso;xiso"},
    {"All files", "*"},
};

// Drops a chosen image that is no longer there from the picker's lists.
void forgetPickerEntry(DiscPicker& picker, const std::string& path)
{
    for (std::vector<DiscEntry>* rows : {&picker.found, &picker.listing}) {
        std::erase_if(*rows, [&](const DiscEntry& e) { return !e.isFolder && e.path == path; });
    }
}

} // namespace

std::vector<std::string> isoDialogFolders(const std::string& isoPath, const PlaceSources& sources)
{
    std::vector<std::string> folders;
    // A relative path names a folder of whatever directory the launcher was
    // started in, which a dialog cannot know.
    if (!isoPath.empty() && isoPath.front() == '/') {
        const size_t slash = isoPath.rfind('/');
        folders.push_back(slash == 0 ? "/" : isoPath.substr(0, slash));
    }
    if (!sources.home.empty()) {
        const std::string named =
            userDirFromFile(sources.userDirsFile, "XDG_DOWNLOAD_DIR", sources.home);
        folders.push_back(named.empty() ? sources.home + "/Downloads" : named);
        folders.push_back(sources.home);
    }
    return folders;
}

std::string firstExistingFolder(const std::vector<std::string>& folders)
{
    for (const std::string& folder : folders) {
        struct stat info {};
        if (!folder.empty() && stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            return folder.back() == '/' ? folder : folder + "/";
        }
    }
    return {};
}

IsoDialogSetup isoDialogSetup(const Launcher& launcher, const PlaceSources& sources,
                              uint64_t answerMs)
{
    IsoDialogSetup setup;
    setup.title = shownText(launcher, kIsoDialogTitle);
    const std::string isoPath = launcher.isoPath;
    const std::optional<std::string> folder = answerWithin<std::string>(
        [isoPath, sources] { return firstExistingFolder(isoDialogFolders(isoPath, sources)); },
        answerMs);
    setup.startFolder = folder.value_or("");
    return setup;
}

void showIsoDialog(Launcher& launcher)
{
    if (launcher.steamMode) {
        // Steam's Game Mode has no file-chooser portal that answers, and a
        // request nobody answers never reaches the callback: the picker is
        // the one way there that cannot stall.
        openDiscPicker(launcher);
        return;
    }
    // A second dialog would only stack another window, whose answer
    // replaces the first one's; and each stays up until it is answered.
    if (launcher.dialogOpen) {
        launcher.statusMessage = {MessageId::dialogOpen, {}};
        return;
    }
    const IsoDialogSetup setup = isoDialogSetup(
        launcher, placeSourcesFromEnvironment(launcher.gameRoot), kIsoDialogFolderAnswerMs);
    const SDL_PropertiesID props = SDL_CreateProperties();
    if (props == 0) {
        isoDialogFailed(launcher, SDL_GetError());
        return;
    }
    // SDL copies what it keeps of these before it returns; the filters are
    // constant.
    SDL_SetPointerProperty(props, SDL_PROP_FILE_DIALOG_FILTERS_POINTER,
                           const_cast<SDL_DialogFileFilter*>(kIsoFilters));
    SDL_SetNumberProperty(props, SDL_PROP_FILE_DIALOG_NFILTERS_NUMBER, SDL_arraysize(kIsoFilters));
    SDL_SetPointerProperty(props, SDL_PROP_FILE_DIALOG_WINDOW_POINTER, launcher.window);
    SDL_SetStringProperty(props, SDL_PROP_FILE_DIALOG_TITLE_STRING, setup.title.c_str());
    if (!setup.startFolder.empty()) {
        SDL_SetStringProperty(props, SDL_PROP_FILE_DIALOG_LOCATION_STRING,
                              setup.startFolder.c_str());
    }
    SDL_SetBooleanProperty(props, SDL_PROP_FILE_DIALOG_MANY_BOOLEAN, false);
    launcher.dialogOpen = true;
    // The dialog's helper program may be started right here.
    startWithCleanSignals([&] {
        SDL_ShowFileDialogWithProperties(SDL_FILEDIALOG_OPENFILE, isoDialogCallback, nullptr,
                                         props);
    });
    SDL_DestroyProperties(props);
}

namespace {

// Posts a dialog outcome for the main loop; `text` (an SDL_strdup copy,
// or nullptr) goes along in data1 and is freed when it cannot be queued.
void postDialogEvent(Sint32 code, char* text)
{
    if (!postUserEvent(code, text)) {
        // Not queued (filtered or the queue is full): nobody else will free it.
        SDL_free(text);
    }
}

} // namespace

void SDLCALL isoDialogCallback(void*, const char* const* filelist, int)
{
    // Runs on whatever thread SDL completes the dialog on: it touches no
    // launcher state, only copies the path (or the failure) into an event
    // for the main loop.
    // A dialog that failed (no portal, no zenity, or it could not start):
    // the main loop gets SDL's reason and opens the disc picker, so choosing
    // a disc never silently does nothing. The text may be missing when
    // memory ran out.
    if (filelist == nullptr) {
        postDialogEvent(kIsoDialogFailedCode, SDL_strdup(SDL_GetError()));
        return;
    }
    // A cancel: no entry, or (as SDL's zenity dialog reports it) one empty
    // path, which could never name a disc anyway. The main loop still
    // hears of it, since the dialog is gone.
    char* path =
        filelist[0] != nullptr && filelist[0][0] != '\0' ? SDL_strdup(filelist[0]) : nullptr;
    postDialogEvent(path != nullptr ? kIsoChosenCode : kIsoDialogClosedCode, path);
}

// Names are shown as the font can draw them (control bytes as "?") and
// shortened in their middle when long, so the sentence around them fits:
// the name form of the message's argument.
Message checkingDiscMessage(const std::string& name)
{
    return {MessageId::checkingDisc, {nameArg("name", name)}};
}

Message waitingForDriveMessage(const std::string& name)
{
    return {MessageId::waitingForDrive, {nameArg("name", name)}};
}

Message driveNotAnsweringMessage(const std::string& name)
{
    return {MessageId::driveNotAnswering, {nameArg("name", name)}};
}

Message discGoneMessage(const std::string& name)
{
    return {MessageId::discGone, {nameArg("name", name)}};
}

void chooseIsoPath(Launcher& launcher, const std::string& path)
{
    // Any new choice, taken or refused, replaces one still being checked.
    dropChosenDisc(launcher);
    if (launcher.build.process != nullptr) {
        launcher.statusMessage = {MessageId::waitForBuild, {}};
        return;
    }
    if (launcher.update.installing) {
        launcher.statusMessage = {MessageId::waitForUpdate, {}};
        return;
    }
    if (!hasDiscImageExtension(path)) {
        takeIsoPath(launcher, path, PathKind::other);
        return;
    }
    if (!isStorableText(path)) {
        // The settings file could not keep it, nor the screen show it.
        launcher.statusMessage = {MessageId::renameDisc, {}};
        moveTo(launcher, kGameTab, kDiscImagePos);
        return;
    }
    ChosenDisc& chosen = launcher.chosenDisc;
    chosen.check = startPathCheck(
        path, launcher.lookAtChosenPath != nullptr ? launcher.lookAtChosenPath : lookAtPath);
    if (!chosen.check) {
        launcher.statusMessage = driveNotAnsweringMessage(fileNameOf(path));
        return;
    }
    chosen.path = path;
    chosen.inPicker = launcher.picker.open;
    chosen.chosenAt = ticksNow();
    chosen.shown = {};
}

bool takeIsoPath(Launcher& launcher, const std::string& path, PathKind kind,
                 const DiscIdentity& identity)
{
    if (kind == PathKind::missing && launcher.picker.open) {
        // Listed a moment ago, gone since (deleted, or its drive unplugged).
        launcher.statusMessage = discGoneMessage(fileNameOf(path));
        forgetPickerEntry(launcher.picker, path);
        return false;
    }
    if (kind != PathKind::file) {
        launcher.statusMessage = {MessageId::notADisc, {}};
        moveTo(launcher, kGameTab, kDiscImagePos);
        return false;
    }
    launcher.isoPath = path;
    launcher.isoIdentity = identity;
    abandonDiscRead(launcher.isoRead);
    // A confirmation armed for the image before does not carry over.
    disarm(launcher.buildConfirm);
    if (launcher.picker.open) {
        closeDiscPicker(launcher);
    }
    moveTo(launcher, kGameTab, kBuildGamePos);
    startDiscCheck(launcher);
    launcher.statusMessage = discStatusMessage(launcher);
    return true;
}

namespace {

// While a choice waits: says so once it takes longer than a frame or two,
// unless the footer is answering another input.
void showChosenDiscWait(Launcher& launcher)
{
    ChosenDisc& chosen = launcher.chosenDisc;
    const uint64_t waited = ticksNow() - chosen.chosenAt;
    if (waited < kCheckingShownAfterMs) {
        return;
    }
    const std::string name = fileNameOf(chosen.path);
    Message said =
        waited < kNotAnsweringAfterMs ? checkingDiscMessage(name) : waitingForDriveMessage(name);
    if (isEmpty(launcher.statusMessage) || launcher.statusMessage == chosen.shown) {
        launcher.statusMessage = said;
        chosen.shown = std::move(said);
    }
}

} // namespace

void pollChosenDisc(Launcher& launcher)
{
    ChosenDisc& chosen = launcher.chosenDisc;
    if (!chosen.check) {
        return;
    }
    if (taskPanelShown(launcher)) {
        // A build or an install started since the choice: it goes on with
        // the disc it started with.
        dropChosenDisc(launcher);
        return;
    }
    const std::optional<PathKind> kind = takePathKind(*chosen.check);
    if (!kind) {
        showChosenDiscWait(launcher);
        return;
    }
    const std::string path = chosen.path;
    const DiscIdentity identity = takeDiscIdentity(*chosen.check);
    dropChosenDisc(launcher);
    takeIsoPath(launcher, path, *kind, identity);
}

void readStoredDisc(Launcher& launcher)
{
    abandonDiscRead(launcher.isoRead);
    launcher.isoIdentity.reset();
    if (!launcher.isoPath.empty()) {
        launcher.isoRead = startDiscRead({launcher.isoPath});
    }
}

void pollStoredDisc(Launcher& launcher)
{
    if (!launcher.isoRead) {
        return;
    }
    std::vector<DiscReadResult> read;
    const bool done = takeDiscReads(*launcher.isoRead, read);
    for (DiscReadResult& result : read) {
        if (result.path == launcher.isoPath) {
            launcher.isoIdentity = std::move(result.identity);
            startDiscCheck(launcher);
        }
    }
    if (done) {
        abandonDiscRead(launcher.isoRead);
    }
}

void abandonDiscReads(Launcher& launcher)
{
    abandonDiscRead(launcher.isoRead);
    for (std::shared_ptr<DiscRead>& read : launcher.discTags.reads) {
        abandonDiscRead(read);
    }
    launcher.discTags.reads.clear();
}

void isoDialogFailed(Launcher& launcher, const std::string& reason)
{
    launcher.dialogOpen = false;
    openDiscPicker(launcher);
    launcher.picker.dialogError = reason;
    launcher.statusMessage = {MessageId::noDialog, {}};
}

void openDiscPicker(Launcher& launcher)
{
    if (launcher.picker.open) {
        return;
    }
    DiscPicker& p = launcher.picker;
    abandonPickerWork(p);
    p = DiscPicker{};
    p.open = true;
    // Every look at the places happens on worker threads: the picker paints
    // at once and fills in as the places answer.
    p.placeSearch = startPlaceSearch(placeSourcesFromEnvironment(launcher.gameRoot));
    // The picker stands for the Disc 2 ISO row; the launcher's hovers are
    // for controls it covers.
    moveTo(launcher, kGameTab, kDiscImagePos);
    clearListHover(launcher.list);
    launcher.hoverChip = -1;
}
