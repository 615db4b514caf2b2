// Choosing the disc image: the desktop's file dialog and its answer, a path
// dropped or picked, and opening the launcher's own disc picker (which
// closes itself, screens/picker.h).
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/disc_picker.h"
#include "core/disc_record.h"
#include "core/message.h"
#include "screens/picker.h"
#include "tasks/disc_search.h"

struct Launcher;

// What a choice of the disc image file `name` says while its drive is
// slow, when it does not answer, and when the file went away.
Message checkingDiscMessage(const std::string& name);
Message waitingForDriveMessage(const std::string& name);
Message driveNotAnsweringMessage(const std::string& name);
Message discGoneMessage(const std::string& name);

// A choice whose answer takes longer than a frame or two says it is being
// checked; one that takes as long as a place may before it counts as not
// answering says the drive is not answering (the choice still waits).
constexpr uint64_t kCheckingShownAfterMs = 40;
constexpr uint64_t kNotAnsweringAfterMs = kPlaceAnswerMs;

// What the desktop's file dialog for the disc image says and where it
// opens.
struct IsoDialogSetup {
    std::string title;
    // An existing folder, ending in "/" (so that a dialog opens inside it
    // rather than selecting it in its parent); empty for the dialog's own
    // choice.
    std::string startFolder;
};
// The dialog's title, in the launcher's language.
constexpr const char* kIsoDialogTitle = "Choose your Disc 2 image";
// The folders the dialog may open in, best first: the chosen disc's folder
// (of an absolute path), the user's Downloads folder (as the user-dirs
// file names it, else ~/Downloads), the home folder.
std::vector<std::string> isoDialogFolders(const std::string& isoPath, const PlaceSources& sources);
// The first of `folders` that exists as a folder, with "/" at its end;
// empty when none does.
std::string firstExistingFolder(const std::vector<std::string>& folders);
// The title and start folder for `launcher`'s disc. The folders are looked
// at off the frame for at most `answerMs`: a drive that does not answer
// leaves the start folder to the dialog.
IsoDialogSetup isoDialogSetup(const Launcher& launcher, const PlaceSources& sources,
                              uint64_t answerMs);
// How long a press of Choose ISO waits for the start folder's drive: long
// enough for a busy machine to look, short enough that a dead drive costs
// one hitch, after which the dialog picks its own folder.
constexpr uint64_t kIsoDialogFolderAnswerMs = 250;

// Asks the desktop for its file dialog (the result arrives as an event);
// in Steam mode opens the launcher's own disc picker instead.
void showIsoDialog(Launcher& launcher);
void SDLCALL isoDialogCallback(void* userdata, const char* const* filelist, int filter);
// A disc image chosen in the dialog, by a drop or in the picker. What is
// at the path is looked at off the main thread: the choice waits (see
// pollChosenDisc) and replaces any choice still waiting.
void chooseIsoPath(Launcher& launcher, const std::string& path);
// The choice of `path` once its file system has said what is there: stored
// (and the picker closed) with what the image is, or refused with the
// reason. True when stored.
bool takeIsoPath(Launcher& launcher, const std::string& path, PathKind kind,
                 const DiscIdentity& identity = {});
// At start: reads what the stored disc image is, off the main thread.
void readStoredDisc(Launcher& launcher);
// Every frame: takes the stored disc's identity once it has been read.
void pollStoredDisc(Launcher& launcher);
// Lets go of every read of what an image is (the stored disc's, the
// picker's tags).
void abandonDiscReads(Launcher& launcher);
// Every frame: a waiting choice takes effect when its answer has come, and
// says it is being checked while it has not. A build or an install started
// since the choice drops it.
void pollChosenDisc(Launcher& launcher);
// The dialog could not be shown (`reason`: SDL's words): the launcher's own
// disc picker opens instead.
void isoDialogFailed(Launcher& launcher, const std::string& reason);

// Opens the picker on the found images and starts searching the places;
// an open picker stays as it is.
void openDiscPicker(Launcher& launcher);
