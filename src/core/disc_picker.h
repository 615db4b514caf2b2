// The launcher's own disc picker: the state of the screen that lists disc
// images and folders when the system's file dialog is not available. The
// record is plain data held in one Launcher field; the searches that fill
// it run in the tasks layer and hand their results to the main thread.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/disc_record.h"
#include "core/list_view.h"
#include "core/message.h"
#include "core/user_events.h"

// What is at a path chosen as the disc image.
enum class PathKind { file, missing, other };

// What a kept disc check says of an image (tasks/disc_check_keep.h), read
// with the picker's tags: none while nothing is kept for the image and the
// port's list of the disc's files as they are now.
enum class KeptCheck : uint8_t { none, verified, damaged, unknownRelease };

// One line of the picker: a disc image or a folder.
struct DiscEntry {
    std::string path;   // full path
    std::string name;   // the last path component, bytes as on disk
    std::string folder; // the folder holding it
    uint64_t size = 0;
    int64_t modified = 0; // nanoseconds since the epoch
    bool isFolder = false;
    // What the image is, once read (the picker's tag); unset before.
    std::optional<DiscIdentity> identity;
    KeptCheck kept = KeptCheck::none; // read with the identity
};

// A folder the picker offers as a starting point.
struct DiscPlace {
    std::string label;
    std::string path;
    // false: the place did not answer in time (a dead share, a failing
    // drive); it is shown but neither searched nor browsed.
    bool answering = true;
};

// The main thread's handles on the searches, the search for places, the
// look at a chosen path and the reads of what images are, each a job on a
// thread of its own (core/job.h, tasks/disc_search.cpp, tasks/disc_reads.cpp).
struct DiscSearchRun;
struct PlaceSearchRun;
struct PathCheck;
struct DiscRead;

struct DiscPicker {
    bool open = false;
    std::vector<DiscPlace> places;
    // 0: the images found in every place; 1 + i: browsing places[i].
    int32_t page = 0;
    // The folder listed while browsing.
    std::string folder;
    // Found images, newest first.
    std::vector<DiscEntry> found;
    bool foundDone = false;
    // The browsed folder: the way up, then images, then folders.
    std::vector<DiscEntry> listing;
    bool listingDone = false;
    // The lines of the page shown: its focus, hover, scroll and hit areas.
    // `moved` once the player has moved the focus, after which arriving
    // results no longer pull it to the newest image.
    ListView list;
    bool moved = false;
    // Hover, from the last mouse motion.
    int32_t hoverPlace = -1;
    bool hoverClose = false;
    // SDL's words for why the system dialog failed.
    std::string dialogError;
    // One search per answering place, and the listing of the folder shown.
    std::shared_ptr<PlaceSearchRun> placeSearch;
    bool placesDone = false;
    std::vector<std::shared_ptr<DiscSearchRun>> foundSearches;
    std::shared_ptr<DiscSearchRun> listingSearch;
    // Said under the heading once a search or listing was cut short (a
    // bound, or a folder that does not answer); empty when it was not.
    Message foundNote;
    Message listingNote;
};

// The lines of the page shown.
inline const std::vector<DiscEntry>& pickerRows(const DiscPicker& picker)
{
    return picker.page == 0 ? picker.found : picker.listing;
}

inline bool pickerHovered(const DiscPicker& picker)
{
    return picker.open && (picker.list.hover >= 0 || picker.hoverPlace >= 0 || picker.hoverClose);
}
