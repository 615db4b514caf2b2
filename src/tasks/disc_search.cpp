#include "tasks/disc_search.h"

#include <SDL3/SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <utility>

#include "core/util.h"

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

// Adds `path` as a place unless it is missing or already offered (the same
// folder reached by another name counts as the same).
void addPlace(std::vector<DiscPlace>& places, std::set<std::string>& seen, const std::string& label,
              const std::string& path)
{
    if (!isFolder(path)) {
        return;
    }
    std::error_code error;
    const std::string identity = fs::canonical(path, error).string();
    if (!seen.insert(error ? path : identity).second) {
        return;
    }
    places.push_back({label, absoluteFolder(path)});
}

std::vector<std::string> subfolders(const std::string& path)
{
    std::vector<std::string> found;
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
        return found;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && isFolder(path + "/" + name)) {
            found.push_back(path + "/" + name);
        }
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

void addVolumes(std::vector<DiscPlace>& places, std::set<std::string>& seen,
                const std::string& folder, int32_t levels, bool mustBeMount)
{
    for (const std::string& sub : subfolders(folder)) {
        if (!mustBeMount || isMountPoint(sub)) {
            addPlace(places, seen, utf8Prefix(fileNameOf(sub), kVolumeLabelBytes), sub);
        }
        if (levels > 1) {
            addVolumes(places, seen, sub, levels - 1, mustBeMount);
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

std::vector<DiscPlace> discPlaces(const PlaceSources& sources)
{
    std::vector<DiscPlace> places;
    std::set<std::string> seen;
    addPlace(places, seen, "Game", sources.gameRoot);
    if (!sources.home.empty()) {
        addPlace(places, seen, "Home", sources.home);
        const struct {
            const char* label;
            const char* key;
            const char* fallback;
        } kUserDirs[] = {
            {"Downloads", "XDG_DOWNLOAD_DIR", "/Downloads"},
            {"Desktop", "XDG_DESKTOP_DIR", "/Desktop"},
        };
        for (const auto& dir : kUserDirs) {
            std::string path = userDirFromFile(sources.userDirsFile, dir.key, sources.home);
            addPlace(places, seen, dir.label, path.empty() ? sources.home + dir.fallback : path);
        }
    }
    for (const auto& [folder, levels] : sources.mediaRoots) {
        addVolumes(places, seen, folder, levels, sources.volumesMustBeMounts);
    }
    return places;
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
    uint64_t deadline;
    WalkReport report;
    size_t handed = 0;
    std::set<FileId> seenFolders;
    std::set<FileId> seenFiles;
    std::deque<PendingFolder> queue;
};

// Whether the walk must end before looking at one more entry.
bool outOfBounds(Walk& walk)
{
    ++walk.report.entries;
    // The clock is read now and then; an entry costs microseconds.
    const bool late = walk.report.entries % 64 == 0 && SDL_GetTicks() >= walk.deadline;
    return walk.report.entries > walk.limits.maxEntries || late ||
           walk.handed >= walk.limits.maxResults || walk.stop.load(std::memory_order_relaxed);
}

void hand(Walk& walk, DiscEntry&& entry)
{
    walk.found(std::move(entry));
    ++walk.handed;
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
        return false;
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
            // Hidden folders (caches, settings) are left out of the search;
            // browsing still shows them.
            walk.queue.push_back({entryFor(folder.path, name, st).path, folder.depth + 1});
        }
    }
    return true;
}

} // namespace

WalkReport walkForDiscs(const std::vector<std::string>& roots, const WalkLimits& limits,
                        const std::atomic<bool>& stop,
                        const std::function<void(DiscEntry&&)>& found)
{
    Walk walk{limits, stop, found, SDL_GetTicks() + limits.maxMillis, {}, 0, {}, {}, {}};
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
        while (go) {
            const dirent* e = readdir(dir);
            if (e == nullptr) {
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

// --- The worker --------------------------------------------------------------

struct DiscSearchRun {
    std::vector<std::string> roots;
    WalkLimits limits;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<DiscEntry> waiting;
    bool ended = false;
    // An event is in the queue that the main thread has not answered yet;
    // one is enough however many results pile up behind it.
    bool wakePosted = false;
    SDL_Thread* thread = nullptr;

    ~DiscSearchRun()
    {
        stop = true;
        if (thread != nullptr) {
            SDL_WaitThread(thread, nullptr);
        }
    }
};

namespace {

void postWake(DiscSearchRun& run)
{
    {
        std::lock_guard<std::mutex> lock(run.mutex);
        if (run.wakePosted) {
            return;
        }
        run.wakePosted = true;
    }
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_EVENT_USER;
    event.user.code = kDiscSearchCode;
    if (!SDL_PushEvent(&event)) {
        // Not queued: let the next result try again.
        std::lock_guard<std::mutex> lock(run.mutex);
        run.wakePosted = false;
    }
}

int SDLCALL runDiscSearch(void* data)
{
    DiscSearchRun& run = *static_cast<DiscSearchRun*>(data);
    walkForDiscs(run.roots, run.limits, run.stop, [&run](DiscEntry&& entry) {
        {
            std::lock_guard<std::mutex> lock(run.mutex);
            run.waiting.push_back(std::move(entry));
        }
        postWake(run);
    });
    {
        std::lock_guard<std::mutex> lock(run.mutex);
        run.ended = true;
    }
    if (!run.stop) {
        postWake(run);
    }
    return 0;
}

} // namespace

std::shared_ptr<DiscSearchRun> startDiscSearch(std::vector<std::string> roots,
                                               const WalkLimits& limits)
{
    auto run = std::make_shared<DiscSearchRun>();
    run->roots = std::move(roots);
    run->limits = limits;
    run->thread = SDL_CreateThread(runDiscSearch, "disc search", run.get());
    if (run->thread == nullptr) {
        // No thread: the search ends empty, browsing still works folder by folder.
        run->ended = true;
    }
    return run;
}

bool takeDiscResults(DiscSearchRun& run, std::vector<DiscEntry>& into)
{
    std::lock_guard<std::mutex> lock(run.mutex);
    for (DiscEntry& entry : run.waiting) {
        into.push_back(std::move(entry));
    }
    run.waiting.clear();
    run.wakePosted = false;
    return run.ended;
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
