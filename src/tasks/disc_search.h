// Finding disc images for the disc picker: the places it offers, a bounded
// walk over folders, and that walk run as a job (core/job.h) whose results
// reach the main thread through an SDL event.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/disc_picker.h"
#include "core/disc_record.h"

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
// each only when it is an existing folder, none twice. With `answerMs`, each
// look at a place that may hang (a dead share, a failing drive) runs on a
// thread of its own, and a place whose look has not answered in that time
// is offered as not answering (and not looked into further).
// `added`, when given, hears of each place as soon as it is known.
std::vector<DiscPlace> discPlaces(const PlaceSources& sources, uint64_t answerMs = 0,
                                  const std::function<void(const DiscPlace&)>& added = {});
// How long a place has to answer before it is shown as not answering.
constexpr uint64_t kPlaceAnswerMs = 2000;
// The folder a user-dirs file names for `key` ("XDG_DOWNLOAD_DIR"), with
// $HOME expanded; empty when the file does not name it.
std::string userDirFromFile(const std::string& file, const std::string& key,
                            const std::string& home);
bool isMountPoint(const std::string& path);

// Bounds of one walk.
struct WalkLimits {
    // Folder levels below a root that are searched (0: the root only).
    int32_t maxDepth;
    // Directory entries looked at, over all roots, and in any one folder.
    size_t maxEntries;
    size_t maxEntriesPerFolder;
    // Entries handed on: images, and folders when listing.
    size_t maxResults;
    // Wall-clock time, in milliseconds.
    uint64_t maxMillis;
    // List the folders of the roots too (browsing) instead of searching
    // below them for images.
    bool listFolders;
};

// Searching a place a few levels deep for images.
constexpr WalkLimits kFoundSearchLimits{3, 50000, 10000, 500, 8000, false};
// Listing the one folder being browsed: every entry is read (only images
// and folders cost a look), up to the time bound.
constexpr WalkLimits kFolderListingLimits{0, 1000000, 1000000, 2000, 8000, true};
// A walk still running this long after its own time bound is stuck on a
// folder that does not answer.
constexpr uint64_t kWalkAnswerSlackMs = 500;

struct WalkReport {
    size_t entries = 0;
    // Stopped by a bound or by `stop` before the walk was complete.
    bool cut = false;
    // Stopped because it had handed on its most results (maxResults).
    bool full = false;
    size_t handed = 0; // results handed on
};

// Walks `roots` breadth first and hands each disc image (and, when listing,
// each folder) to `found`. Unreadable folders are skipped; symbolic links
// to folders are never searched through, so a link loop ends nothing and
// costs nothing; a file reached twice is handed on once.
// `entriesSeen`, when given, follows report.entries as the walk goes.
WalkReport walkForDiscs(const std::vector<std::string>& roots, const WalkLimits& limits,
                        const std::atomic<bool>& stop,
                        const std::function<void(DiscEntry&&)>& found,
                        std::atomic<size_t>* entriesSeen = nullptr);

// Starts walkForDiscs as a job (core/job.h). Results collect inside the
// job; whenever some are waiting it posts one
// SDL_EVENT_USER event with code kDiscSearchCode, and the main thread takes
// them with takeDiscResults.
std::shared_ptr<DiscSearchRun> startDiscSearch(std::vector<std::string> roots,
                                               const WalkLimits& limits);
// Lets go of a run: its walk stops at its next entry (or whenever the
// kernel lets it go) and posts nothing more. Dropping the last handle does
// the same.
void abandonDiscSearch(std::shared_ptr<DiscSearchRun>& run);

struct DiscSearchState {
    // Over: the walk has ended, or is past its time bound and stuck.
    bool ended = false;
    // Stuck on a folder that does not answer (ended is then true too).
    bool notAnswering = false;
    WalkReport report;
};
// Moves the waiting results to the end of `into`, and says how the walk
// stands at `now` (ticks).
DiscSearchState takeDiscResults(DiscSearchRun& run, std::vector<DiscEntry>& into, uint64_t now);
// The same at the current time; true once the walk is over.
bool takeDiscResults(DiscSearchRun& run, std::vector<DiscEntry>& into);

// discPlaces with kPlaceAnswerMs as a job; each
// place found posts a kDiscSearchCode event, and the main thread takes the
// new places with takePlaces (true once every place is known).
struct PlaceSearchRun;
std::shared_ptr<PlaceSearchRun> startPlaceSearch(const PlaceSources& sources);
bool takePlaces(PlaceSearchRun& run, std::vector<DiscPlace>& into);
void abandonPlaceSearch(std::shared_ptr<PlaceSearchRun>& run);

// What is at `path`: a stat, which may wait on the file system for good.
PathKind lookAtPath(const std::string& path);

// A look at a chosen disc path as a job; when
// it is a file, what the image is is read there too. The
// answer posts a kPathCheckedCode event; the main thread takes it with
// takePathKind. nullptr when no thread could be had.
struct PathCheck;
std::shared_ptr<PathCheck> startPathCheck(const std::string& path,
                                          PathKind (*look)(const std::string&));
// The answer, once the look has come back.
std::optional<PathKind> takePathKind(PathCheck& check);
// What the image is, once the answer is a file (unreadable before, and
// for anything else).
DiscIdentity takeDiscIdentity(PathCheck& check);
// Lets go of a check: its answer, whenever it comes, posts nothing.
void abandonPathCheck(std::shared_ptr<PathCheck>& check);

// Orders found images newest first (then by path, for a steady order).
void sortNewestFirst(std::vector<DiscEntry>& entries);
// Orders a folder listing from position `from` on (what lies before, the
// way up, stays first): images newest first, then folders by name, hidden
// folders last.
void sortListing(std::vector<DiscEntry>& entries, size_t from);
// The folder above `path` ("/" for "/" and for top-level entries).
std::string parentFolder(const std::string& path);
