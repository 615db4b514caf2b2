#include "tasks/disc_search.h"

#include <SDL3/SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "core/job.h"
#include "core/util.h"
#include "tasks/disc_identity.h"

namespace fs = std::filesystem;

// --- Places ------------------------------------------------------------------

namespace {

constexpr size_t kVolumeLabelBytes = 16;

bool isFolder(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string absoluteFolder(const std::string& path)
{
    std::error_code error;
    std::string absolute = fs::absolute(path, error).lexically_normal().string();
    if (error) {
        return path;
    }
    while (absolute.size() > 1 && absolute.back() == '/') {
        absolute.pop_back();
    }
    return absolute;
}

std::string envOr(const char* name, const std::string& fallback)
{
    const char* value = SDL_getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

// Runs `look` as a job and waits for its answer at most `answerMs` (0: no
// limit, `look` runs right here). Without an answer in time the job is let
// go, to finish or stay stuck in the kernel on its own: it owns everything
// it touches, so nothing it uses is ever freed under it. It runs on the
// place search's own thread too, so it makes no SDL call.
template <typename T> std::optional<T> withinTime(uint64_t answerMs, std::function<T()> look)
{
    if (answerMs == 0) {
        return look();
    }
    // Awaited right here, so it wakes nobody and needs no start time.
    std::shared_ptr<Job<T>> job =
        startJob<T>([look = std::move(look)](Job<T>&) { return look(); }, 0, kDiscSearchCode);
    if (job == nullptr) {
        return std::nullopt; // no thread to be had: counted as no answer
    }
    std::optional<T> answer = waitForAnswer(*job, answerMs);
    abandonJob(job);
    return answer;
}

// What one look at a candidate place found.
struct FolderLook {
    bool folder = false;
    bool mount = false;
    std::string identity; // the canonical path, or the path when there is none
};

FolderLook lookAtFolder(const std::string& path)
{
    FolderLook look;
    look.folder = isFolder(path);
    if (look.folder) {
        look.mount = isMountPoint(path);
        std::error_code error;
        const std::string canonical = fs::canonical(path, error).string();
        look.identity = error ? path : canonical;
    }
    return look;
}

// The running state of one discPlaces call.
struct PlaceList {
    uint64_t answerMs;
    const std::function<void(const DiscPlace&)>& added;
    std::vector<DiscPlace> places;
    std::set<std::string> seen;
};

void offer(PlaceList& list, DiscPlace place)
{
    list.places.push_back(std::move(place));
    if (list.added) {
        list.added(list.places.back());
    }
}

// Adds `path` as a place unless it is missing, already offered (the same
// folder reached by another name counts as the same) or, for a volume, not
// a mount point. A place whose look does not come back in time is offered
// as not answering.
void addPlace(PlaceList& list, const std::string& label, const std::string& path,
              bool mustBeMount = false)
{
    if (path.empty()) {
        return;
    }
    const std::optional<FolderLook> look =
        withinTime<FolderLook>(list.answerMs, [path] { return lookAtFolder(path); });
    if (!look) {
        if (list.seen.insert(path).second) {
            offer(list, {label, absoluteFolder(path), false});
        }
        return;
    }
    if (!look->folder || (mustBeMount && !look->mount) ||
        !list.seen.insert(look->identity).second) {
        return;
    }
    offer(list, {label, absoluteFolder(path), true});
}

// The names of the entries of `path` that may be folders: the kind comes
// from the directory itself, so no entry (a mount point above all) is
// touched. Empty when the folder does not answer.
std::vector<std::string> subfolders(PlaceList& list, const std::string& path)
{
    const std::optional<std::vector<std::string>> names =
        withinTime<std::vector<std::string>>(list.answerMs, [path] {
            std::vector<std::string> found;
            if (DIR* dir = opendir(path.c_str())) {
                while (const dirent* entry = readdir(dir)) {
                    const std::string name = entry->d_name;
                    const bool maybeFolder = entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN;
                    if (name != "." && name != ".." && maybeFolder) {
                        found.push_back(path + "/" + name);
                    }
                }
                closedir(dir);
            }
            std::sort(found.begin(), found.end());
            return found;
        });
    return names ? *names : std::vector<std::string>{};
}

void addVolumes(PlaceList& list, const std::string& folder, int32_t levels, bool mustBeMount)
{
    for (const std::string& sub : subfolders(list, folder)) {
        const size_t before = list.places.size();
        addPlace(list, utf8Prefix(fileNameOf(sub), kVolumeLabelBytes), sub, mustBeMount);
        const bool answered = list.places.size() == before || list.places.back().answering;
        // A volume that does not answer is not looked into; an answering
        // folder that is no volume (/run/media/USER) may hold volumes.
        if (levels > 1 && answered) {
            addVolumes(list, sub, levels - 1, mustBeMount);
        }
    }
}

} // namespace

bool isMountPoint(const std::string& path)
{
    struct stat self;
    struct stat parent;
    if (lstat(path.c_str(), &self) != 0 || !S_ISDIR(self.st_mode) ||
        stat((path + "/..").c_str(), &parent) != 0) {
        return false;
    }
    // Another device than the folder above, or the top of a file system
    // that is its own parent.
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

PlaceSources placeSourcesFromEnvironment(const std::string& gameRoot)
{
    PlaceSources sources;
    sources.gameRoot = gameRoot;
    sources.home = envOr("HOME", "");
    const std::string config =
        envOr("XDG_CONFIG_HOME", sources.home.empty() ? "" : sources.home + "/.config");
    sources.userDirsFile = config.empty() ? "" : config + "/user-dirs.dirs";
    // Removable drives: /run/media/VOLUME (the Steam Deck's SD card),
    // /run/media/USER/VOLUME and /media/VOLUME.
    sources.mediaRoots = {{"/run/media", 2}, {"/media", 1}};
    return sources;
}

std::string userDirFromFile(const std::string& file, const std::string& key,
                            const std::string& home)
{
    std::ifstream in(file);
    std::string line;
    std::string value;
    while (std::getline(in, line)) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) {
            continue;
        }
        const size_t open = line.find('"', start + key.size());
        const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close == std::string::npos) {
            continue;
        }
        const std::string raw = line.substr(open + 1, close - open - 1);
        // The file allows "$HOME/..." and absolute paths only.
        if (raw.rfind("$HOME", 0) == 0) {
            value = home + raw.substr(5);
        } else if (!raw.empty() && raw[0] == '/') {
            value = raw;
        }
    }
    return value;
}

std::vector<DiscPlace> discPlaces(const PlaceSources& sources, uint64_t answerMs,
                                  const std::function<void(const DiscPlace&)>& added)
{
    PlaceList list{answerMs, added, {}, {}};
    addPlace(list, "Game", sources.gameRoot);
    if (!sources.home.empty()) {
        addPlace(list, "Home", sources.home);
        const struct {
            const char* label;
            const char* key;
            const char* fallback;
        } kUserDirs[] = {
            {"Downloads", "XDG_DOWNLOAD_DIR", "/Downloads"},
            {"Desktop", "XDG_DESKTOP_DIR", "/Desktop"},
        };
        for (const auto& dir : kUserDirs) {
            // The user-dirs file lives in the home folder, which may be a
            // share that does not answer either.
            const std::string file = sources.userDirsFile;
            const std::string key = dir.key;
            const std::string home = sources.home;
            const std::optional<std::string> named =
                withinTime<std::string>(answerMs, [=] { return userDirFromFile(file, key, home); });
            const std::string path = named ? *named : "";
            addPlace(list, dir.label, path.empty() ? sources.home + dir.fallback : path);
        }
    }
    for (const auto& [folder, levels] : sources.mediaRoots) {
        addVolumes(list, folder, levels, sources.volumesMustBeMounts);
    }
    return list.places;
}

// --- The walk ----------------------------------------------------------------

namespace {

struct PendingFolder {
    std::string path;
    int32_t depth;
};

std::string joinPath(const std::string& folder, std::string_view name)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

DiscEntry entryFor(const std::string& folder, std::string_view name, const struct stat& st)
{
    DiscEntry entry;
    entry.path = joinPath(folder, name);
    entry.name = std::string(name);
    entry.folder = folder;
    entry.isFolder = S_ISDIR(st.st_mode);
    entry.size = entry.isFolder ? 0 : static_cast<uint64_t>(st.st_size);
    entry.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return entry;
}

using FileId = std::pair<dev_t, ino_t>;

// The walk's running state.
struct Walk {
    const WalkLimits& limits;
    const std::atomic<bool>& stop;
    const std::function<void(DiscEntry&&)>& found;
    std::chrono::steady_clock::time_point deadline;
    WalkReport report;
    size_t handed = 0;
    std::set<FileId> seenFolders;
    std::set<FileId> seenFiles;
    std::deque<PendingFolder> queue;
    std::atomic<size_t>* entriesSeen;
    size_t inFolder = 0; // entries looked at in the folder being read
};

// Whether the walk must end before looking at one more entry.
bool outOfBounds(Walk& walk)
{
    ++walk.report.entries;
    if (walk.entriesSeen != nullptr) {
        walk.entriesSeen->store(walk.report.entries, std::memory_order_relaxed);
    }
    // The clock is read now and then; an entry costs microseconds. It is
    // the C++ clock, since the walk runs on a job's thread, which makes no
    // SDL call.
    const bool late =
        walk.report.entries % 64 == 0 && std::chrono::steady_clock::now() >= walk.deadline;
    return walk.report.entries > walk.limits.maxEntries || late ||
           walk.handed >= walk.limits.maxResults || walk.stop.load(std::memory_order_relaxed);
}

void hand(Walk& walk, DiscEntry&& entry)
{
    walk.found(std::move(entry));
    ++walk.handed;
    walk.report.handed = walk.handed;
}

// Looks at one entry of `folder`; returns false when the walk must end.
bool visitEntry(Walk& walk, const PendingFolder& folder, int dirFd, const dirent& e)
{
    const std::string_view name = e.d_name;
    if (name == "." || name == "..") {
        return true;
    }
    if (outOfBounds(walk)) {
        walk.report.cut = true;
        walk.report.full = walk.handed >= walk.limits.maxResults;
        return false;
    }
    // A listing leaves out hidden names (caches, settings), as file
    // managers do; the search below never enters hidden folders either.
    if (walk.limits.listFolders && name[0] == '.') {
        return true;
    }

    const bool disc = hasDiscImageExtension(name);
    const bool link = e.d_type == DT_LNK;
    const bool maybeFolder = e.d_type == DT_DIR || e.d_type == DT_UNKNOWN;
    // Most entries are plain files of other kinds: no system call for them.
    // Links lead to folders that are never searched through; only a link
    // to an image, or a folder being listed, is worth a look.
    if (!disc && !(maybeFolder || (link && walk.limits.listFolders))) {
        return true;
    }
    struct stat st;
    if (fstatat(dirFd, e.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return true;
    }
    const bool isLink = S_ISLNK(st.st_mode);
    if (isLink && fstatat(dirFd, e.d_name, &st, 0) != 0) {
        return true; // dangling
    }
    if (S_ISREG(st.st_mode) && disc) {
        if (walk.seenFiles.insert({st.st_dev, st.st_ino}).second) {
            hand(walk, entryFor(folder.path, name, st));
        }
    } else if (S_ISDIR(st.st_mode)) {
        if (walk.limits.listFolders) {
            hand(walk, entryFor(folder.path, name, st));
        } else if (!isLink && folder.depth < walk.limits.maxDepth && name[0] != '.' &&
                   walk.seenFolders.insert({st.st_dev, st.st_ino}).second) {
            // Hidden folders (caches, settings) are left out of the search.
            walk.queue.push_back({entryFor(folder.path, name, st).path, folder.depth + 1});
        }
    }
    return true;
}

} // namespace

WalkReport walkForDiscs(const std::vector<std::string>& roots, const WalkLimits& limits,
                        const std::atomic<bool>& stop,
                        const std::function<void(DiscEntry&&)>& found,
                        std::atomic<size_t>* entriesSeen)
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.maxMillis);
    Walk walk{limits, stop, found, deadline, {}, 0, {}, {}, {}, entriesSeen};
    for (const std::string& root : roots) {
        struct stat st;
        if (stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
            walk.seenFolders.insert({st.st_dev, st.st_ino}).second) {
            walk.queue.push_back({root, 0});
        }
    }
    while (!walk.queue.empty()) {
        const PendingFolder folder = std::move(walk.queue.front());
        walk.queue.pop_front();
        DIR* dir = opendir(folder.path.c_str());
        if (dir == nullptr) {
            continue; // unreadable: passed over without a word
        }
        bool go = true;
        walk.inFolder = 0;
        while (go) {
            const dirent* e = readdir(dir);
            if (e == nullptr) {
                break;
            }
            // One huge folder (a photo library) must not use up the whole
            // search: the rest of it is passed over for the next folder.
            if (++walk.inFolder > walk.limits.maxEntriesPerFolder) {
                walk.report.cut = true;
                break;
            }
            go = visitEntry(walk, folder, dirfd(dir), *e);
        }
        closedir(dir);
        if (!go) {
            break;
        }
    }
    return walk.report;
}

// --- The searches as jobs --------------------------------------------------------

// The walk hands over each image (or listed folder) as a piece, the count
// of entries looked at as its progress, and its report as the answer.
using DiscSearchJob = Job<WalkReport, DiscEntry>;

// The main thread's handle on a search; dropping it lets the job go.
struct DiscSearchRun {
    std::shared_ptr<DiscSearchJob> job; // null when no thread could be had
    WalkLimits limits;
    uint64_t startedAt = 0; // ticks
    // The entry count last seen and when it last moved: tells a slow walk
    // from one that no longer answers.
    size_t lastEntries = 0;
    uint64_t lastProgressAt = 0;
    bool ended = false;
    WalkReport report;
    ~DiscSearchRun()
    {
        abandonJob(job);
    }
};

std::shared_ptr<DiscSearchRun> startDiscSearch(std::vector<std::string> roots,
                                               const WalkLimits& limits)
{
    auto run = std::make_shared<DiscSearchRun>();
    run->limits = limits;
    run->startedAt = SDL_GetTicks();
    auto walk = [roots = std::move(roots), limits](DiscSearchJob& job) {
        return walkForDiscs(
            roots, limits, job.core.stop, [&job](DiscEntry&& entry) { handPiece(job, entry); },
            &job.core.progress);
    };
    run->job = startJob<WalkReport, DiscEntry>(std::move(walk), run->startedAt, kDiscSearchCode);
    // No thread: the search ends empty, browsing still works folder by folder.
    run->ended = run->job == nullptr;
    return run;
}

void abandonDiscSearch(std::shared_ptr<DiscSearchRun>& run)
{
    if (run != nullptr && run->job != nullptr) {
        abandonJobCore(run->job->core);
    }
    run.reset();
}

DiscSearchState takeDiscResults(DiscSearchRun& run, std::vector<DiscEntry>& into, uint64_t now)
{
    if (run.job != nullptr && takePieces(*run.job, into) && !run.ended) {
        run.ended = true;
        if (std::optional<WalkReport> report = takeAnswer(*run.job)) {
            run.report = *report;
        }
    }
    DiscSearchState state;
    state.ended = run.ended;
    state.report = run.report;
    const size_t entries = run.job != nullptr ? run.job->core.progress.load() : 0;
    state.report.entries = std::max(state.report.entries, entries);
    if (state.report.entries != run.lastEntries || run.lastProgressAt == 0) {
        run.lastEntries = state.report.entries;
        run.lastProgressAt = std::max(now, run.startedAt);
    }
    // A walk that has looked at no new entry for this long, or is past its
    // own time bound, is waiting in the kernel for a folder that does not
    // answer.
    const bool stalled = now >= run.lastProgressAt + kPlaceAnswerMs;
    const bool late = now >= run.startedAt + run.limits.maxMillis + kWalkAnswerSlackMs;
    if (!state.ended && (stalled || late)) {
        state.ended = true;
        state.report.cut = true;
        state.notAnswering = true;
    }
    return state;
}

bool takeDiscResults(DiscSearchRun& run, std::vector<DiscEntry>& into)
{
    return takeDiscResults(run, into, SDL_GetTicks()).ended;
}

// --- Places and paths, off the main thread -------------------------------------

using PlaceSearchJob = Job<bool, DiscPlace>;

struct PlaceSearchRun {
    std::shared_ptr<PlaceSearchJob> job; // null when no thread could be had
    ~PlaceSearchRun()
    {
        abandonJob(job);
    }
};

std::shared_ptr<PlaceSearchRun> startPlaceSearch(const PlaceSources& sources)
{
    auto run = std::make_shared<PlaceSearchRun>();
    auto search = [sources](PlaceSearchJob& job) {
        discPlaces(sources, kPlaceAnswerMs,
                   [&job](const DiscPlace& place) { handPiece(job, place); });
        return true;
    };
    // Without a thread the picker offers no places.
    run->job = startJob<bool, DiscPlace>(std::move(search), 0, kDiscSearchCode);
    return run;
}

bool takePlaces(PlaceSearchRun& run, std::vector<DiscPlace>& into)
{
    return run.job == nullptr || takePieces(*run.job, into);
}

void abandonPlaceSearch(std::shared_ptr<PlaceSearchRun>& run)
{
    if (run != nullptr) {
        abandonJob(run->job);
    }
    run.reset();
}

PathKind lookAtPath(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? PathKind::missing : PathKind::other;
    }
    return S_ISREG(st.st_mode) ? PathKind::file : PathKind::other;
}

namespace {

struct PathAnswer {
    PathKind kind = PathKind::other;
    DiscIdentity identity; // read once the path is known to be a file
};

} // namespace

struct PathCheck {
    std::shared_ptr<Job<PathAnswer>> job;
    std::optional<PathAnswer> answer; // kept once taken: asked for again
    ~PathCheck()
    {
        abandonJob(job);
    }
};

std::shared_ptr<PathCheck> startPathCheck(const std::string& path,
                                          PathKind (*look)(const std::string&))
{
    auto work = [path, look](Job<PathAnswer>&) {
        PathAnswer answer;
        answer.kind = look(path);
        // What the image is, read while the thread is here anyway: the
        // choice then takes effect knowing it.
        if (answer.kind == PathKind::file) {
            answer.identity = identifyDiscFile(path);
        }
        return answer;
    };
    std::shared_ptr<Job<PathAnswer>> job =
        startJob<PathAnswer>(std::move(work), 0, kPathCheckedCode);
    if (job == nullptr) {
        return nullptr;
    }
    auto check = std::make_shared<PathCheck>();
    check->job = std::move(job);
    return check;
}

namespace {

const PathAnswer* answerOf(PathCheck& check)
{
    if (!check.answer && check.job != nullptr) {
        check.answer = takeAnswer(*check.job);
    }
    return check.answer ? &*check.answer : nullptr;
}

} // namespace

std::optional<PathKind> takePathKind(PathCheck& check)
{
    const PathAnswer* answer = answerOf(check);
    return answer != nullptr ? std::optional<PathKind>(answer->kind) : std::nullopt;
}

DiscIdentity takeDiscIdentity(PathCheck& check)
{
    const PathAnswer* answer = answerOf(check);
    return answer != nullptr ? answer->identity : DiscIdentity{};
}

void abandonPathCheck(std::shared_ptr<PathCheck>& check)
{
    if (check != nullptr) {
        abandonJob(check->job);
    }
    check.reset();
}

// --- Orders ------------------------------------------------------------------

void sortNewestFirst(std::vector<DiscEntry>& entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const DiscEntry& a, const DiscEntry& b) {
        return a.modified != b.modified ? a.modified > b.modified : a.path < b.path;
    });
}

void sortListing(std::vector<DiscEntry>& entries, size_t from)
{
    from = std::min(from, entries.size());
    std::stable_sort(entries.begin() + static_cast<std::ptrdiff_t>(from), entries.end(),
                     [](const DiscEntry& a, const DiscEntry& b) {
                         if (a.isFolder != b.isFolder) {
                             return !a.isFolder;
                         }
                         if (!a.isFolder) {
                             return a.modified != b.modified ? a.modified > b.modified
                                                             : a.name < b.name;
                         }
                         const bool hiddenA = !a.name.empty() && a.name[0] == '.';
                         const bool hiddenB = !b.name.empty() && b.name[0] == '.';
                         if (hiddenA != hiddenB) {
                             return hiddenB;
                         }
                         const int order = SDL_strcasecmp(a.name.c_str(), b.name.c_str());
                         return order != 0 ? order < 0 : a.name < b.name;
                     });
}

std::string parentFolder(const std::string& path)
{
    const size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
    if (slash == std::string::npos || slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}
