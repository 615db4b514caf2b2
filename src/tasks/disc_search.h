// Finding disc images for the disc picker: the places it offers, a bounded
// walk over folders, and that walk run on a worker thread whose results
// reach the main thread through an SDL event.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/disc_picker.h"

// Where the places come from; placeSourcesFromEnvironment() fills it for
// the real machine, tests point it at fixture folders.
struct PlaceSources {
    std::string gameRoot;
    std::string home;
    // The user-dirs file naming the download and desktop folders.
    std::string userDirsFile;
    // Folders whose subfolders (and their subfolders) may be mounted
    // volumes, with how deep to look under each.
    std::vector<std::pair<std::string, int32_t>> mediaRoots;
    // Only mount points count as volumes (tests of plain folders turn it off).
    bool volumesMustBeMounts = true;
};

PlaceSources placeSourcesFromEnvironment(const std::string& gameRoot);
// The places in their order (game root, home, downloads, desktop, volumes),
// each only when it is an existing folder, none twice.
std::vector<DiscPlace> discPlaces(const PlaceSources& sources);
// The folder a user-dirs file names for `key` ("XDG_DOWNLOAD_DIR"), with
// $HOME expanded; empty when the file does not name it.
std::string userDirFromFile(const std::string& file, const std::string& key,
                            const std::string& home);
bool isMountPoint(const std::string& path);

// Bounds of one walk.
struct WalkLimits {
    // Folder levels below a root that are searched (0: the root only).
    int32_t maxDepth;
    // Directory entries looked at, over all roots.
    size_t maxEntries;
    // Entries handed on.
    size_t maxResults;
    // Wall-clock time, in milliseconds.
    uint64_t maxMillis;
    // List the folders of the roots too (browsing) instead of searching
    // below them for images.
    bool listFolders;
};

// Searching every place a few levels deep for images.
constexpr WalkLimits kFoundSearchLimits{3, 50000, 500, 8000, false};
// Listing the one folder being browsed.
constexpr WalkLimits kFolderListingLimits{0, 50000, 2000, 8000, true};

struct WalkReport {
    size_t entries = 0;
    // Stopped by a bound or by `stop` before the walk was complete.
    bool cut = false;
};

// Walks `roots` breadth first and hands each disc image (and, when listing,
// each folder) to `found`. Unreadable folders are skipped; symbolic links
// to folders are never searched through, so a link loop ends nothing and
// costs nothing; a file reached twice is handed on once.
WalkReport walkForDiscs(const std::vector<std::string>& roots, const WalkLimits& limits,
                        const std::atomic<bool>& stop,
                        const std::function<void(DiscEntry&&)>& found);

// Starts walkForDiscs on a worker thread. Results collect inside the run;
// whenever some are waiting it posts one SDL_EVENT_USER event with code
// kDiscSearchCode, and the main thread takes them with takeDiscResults.
std::shared_ptr<DiscSearchRun> startDiscSearch(std::vector<std::string> roots,
                                               const WalkLimits& limits);
// Moves the waiting results to the end of `into`; returns true once the
// walk has ended and everything was taken.
bool takeDiscResults(DiscSearchRun& run, std::vector<DiscEntry>& into);

// Orders found images newest first (then by path, for a steady order).
void sortNewestFirst(std::vector<DiscEntry>& entries);
// Orders a folder listing from position `from` on (what lies before, the
// way up, stays first): images newest first, then folders by name, hidden
// folders last.
void sortListing(std::vector<DiscEntry>& entries, size_t from);
// The folder above `path` ("/" for "/" and for top-level entries).
std::string parentFolder(const std::string& path);
