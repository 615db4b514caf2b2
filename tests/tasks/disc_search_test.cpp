// The disc search over fixture trees: which images a walk finds within its
// bounds, how it treats links, hidden and unreadable folders and odd names,
// the places it starts from, and the worker that hands results over.
#include <SDL3/SDL.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/job.h"
#include "tasks/disc_search.h"
#include "test_support.h"

namespace {

// Sorting makes the result comparable with a fixed list, since a directory hands out its entries
// in no set order. Each path must lie below root, given without a trailing slash: with root
// "/tmp/t", "/tmp/t/sub/a.iso" becomes "sub/a.iso". A folder entry gets a "/" at its end so that
// the expected lists can tell it from a file.
std::vector<std::string> relativePaths(const std::vector<DiscEntry>& entries,
                                       const std::string& root)
{
    std::vector<std::string> paths;
    for (const DiscEntry& e : entries) {
        paths.push_back(e.path.substr(root.size() + 1) + (e.isFolder ? "/" : ""));
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The entries stand in the order the walk handed them over, so a test that compares them sorts
// them first through relativePaths.
struct WalkResult {
    std::vector<DiscEntry> entries;
    WalkReport report;
};

// The stop flag stays false for the whole call, so what ends this walk is the end of the tree or
// one of the limits, not a request from outside.
WalkResult walk(const std::vector<std::string>& roots, const WalkLimits& limits)
{
    WalkResult result;
    const std::atomic<bool> stop{false};
    result.report = walkForDiscs(roots, limits, stop,
                                 [&](DiscEntry&& e) { result.entries.push_back(std::move(e)); });
    return result;
}

// The target is stored as written and need not exist, which lets a case make a dangling link. A
// fatal assertion returns from this helper alone, so the calling case goes on building its tree
// after a failure.
void symlinkOrFail(const std::string& target, const std::string& link)
{
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
}

// 10,000 files in 100 folders, with three images among them.
void tenThousandFiles(const std::string& root)
{
    for (int folder = 0; folder < 100; ++folder) {
        const std::string dir = root + "/many/f" + std::to_string(folder);
        makeDirs(dir);
        for (int file = 0; file < 100; ++file) {
            writeFile(dir + "/file" + std::to_string(file) + ".bin", "");
        }
    }
    // Three of the files are images (the count stays 10,000).
    std::rename((root + "/many/f0/file0.bin").c_str(), (root + "/many/f0/a.iso").c_str());
    // The images lie in the first, a middle and the last numbered folder, and the last has the
    // other extension, so a walk that leaves out part of the tree is likely to miss one.
    std::rename((root + "/many/f50/file0.bin").c_str(), (root + "/many/f50/b.iso").c_str());
    std::rename((root + "/many/f99/file99.bin").c_str(), (root + "/many/f99/c.xiso").c_str());
}

// The expected paths must be in byte order, because they are compared with the sorted output of
// relativePaths. When cut is true the list is not compared: the entry bound uses just its length
// as an upper limit, and the result bound does not use it.
struct WalkCase {
    const char* name;
    std::function<void(const std::string& root)> build;
    WalkLimits limits;
    std::vector<std::string> expected;
    bool cut;
};

TEST(DiscWalk, FindsImagesWithinItsBounds)
{
    const WalkLimits search = kFoundSearchLimits;
    WalkLimits fewEntries = kFoundSearchLimits;
    // The tree has one "many" folder, 100 folders in it and 10,000 files, so a bound of 50 entries
    // ends the walk long before the tree does.
    fewEntries.maxEntries = 50;
    WalkLimits twoResults = kFoundSearchLimits;
    // The value 2 also marks this case in the loop below, which picks its checks by maxResults ==
    // 2. Another case with that limit would get the same checks.
    twoResults.maxResults = 2;
    const std::vector<WalkCase> cases = {
        {"spellings: any letter case, more than the bare extension",
         [](const std::string& r) {
             // Four of these ten names count. ".iso" and ".xiso" have nothing before the
             // extension, and the last four do not end in either extension.
             for (const char* n : {"A.ISO", "b.Xiso", "c.iso", "d.XISO", ".iso", ".xiso",
                                   "e.iso.txt", "f.isox", "g.is", "readme.txt"}) {
                 writeFile(r + "/" + n, "x");
             }
             // A folder whose name ends like an image must not be taken for one.
             makeDirs(r + "/folder.iso");
         },
         search,
         {"A.ISO", "b.Xiso", "c.iso", "d.XISO"},
         false},
        {"depth: three folder levels below the place",
         [](const std::string& r) {
             // The file is written before the path grows, so depth0.iso lies in the root and
             // depth3.iso in d1/d2/d3. Files for depths 4 and 5 are made as well, and must be
             // missing from the result.
             std::string dir = r;
             for (int depth = 0; depth <= 5; ++depth) {
                 writeFile(dir + "/depth" + std::to_string(depth) + ".iso", "x");
                 dir += "/d" + std::to_string(depth + 1);
             }
         },
         search,
         {"d1/d2/d3/depth3.iso", "d1/d2/depth2.iso", "d1/depth1.iso", "depth0.iso"},
         false},
        // The link to the image is met first (breadth first), so it stands
        // for the image.
        {"links: a loop ends, a folder link is not searched, an image is found once",
         [](const std::string& r) {
             writeFile(r + "/a/disc.iso", "x");
             // A relative target is resolved from the folder that holds the link, so a/loop leads
             // back to the root and a walk that followed it would go round again.
             symlinkOrFail("..", r + "/a/loop");
             symlinkOrFail(r + "/a", r + "/b");
             symlinkOrFail(r + "/a/disc.iso", r + "/link.iso");
             // A link with an image's name but no file behind it must give no result.
             symlinkOrFail(r + "/missing.iso", r + "/dangling.iso");
             writeFile(r + "/outside/other.iso", "x");
             // The outside folder is also an ordinary folder under the root, so its image is
             // expected once, by its direct path and not by the one through this link.
             symlinkOrFail(r + "/outside", r + "/a/to-outside");
         },
         search,
         {"link.iso", "outside/other.iso"},
         false},
        {"hidden folders are left out of the search",
         [](const std::string& r) {
             // The leading dot counts for folders here and not for files: the image inside .cache
             // is left out, while .visible-file.iso in the root is found.
             writeFile(r + "/.cache/hidden.iso", "x");
             writeFile(r + "/.visible-file.iso", "x");
             writeFile(r + "/shown/disc.iso", "x");
         },
         search,
         {".visible-file.iso", "shown/disc.iso"},
         false},
        {"names with spaces, quotes, a line feed and bytes that are not UTF-8",
         [](const std::string& r) {
             // Paths must come back byte for byte. The two bytes after "bad" are not valid UTF-8,
             // so a conversion to text on the way would change or lose that name.
             writeFile(r + "/Disc 2 (Europe).iso", "x");
             writeFile(r + "/it's \"the\" disc.iso", "x");
             writeFile(r + "/two\nlines.iso", "x");
             writeFile(r + "/bad\xff\xfe name.iso", "x");
             writeFile(r + "/caf\xc3\xa9 folder/disc.xiso", "x");
         },
         search,
         {"Disc 2 (Europe).iso", "bad\xff\xfe name.iso", "caf\xc3\xa9 folder/disc.xiso",
          "it's \"the\" disc.iso", "two\nlines.iso"},
         false},
        {"10,000 files",
         tenThousandFiles,
         search,
         {"many/f0/a.iso", "many/f50/b.iso", "many/f99/c.xiso"},
         false},
        {"the entry bound cuts a big tree", tenThousandFiles, fewEntries, {"many/f0/a.iso"}, true},
        {"the result bound stops at the count",
         [](const std::string& r) {
             // Which two of the three come first depends on the directory's own order, so the case
             // expects no names and the loop checks the count alone.
             for (const char* n : {"1.iso", "2.iso", "3.iso"}) {
                 writeFile(r + "/" + n, "x");
             }
         },
         twoResults,
         {},
         true},
        {"browsing lists the folder's images and folders, links to folders too, without "
         "going deeper, and leaves out hidden names",
         [](const std::string& r) {
             // Here the same dot rule covers files too: .backup.iso is left out, unlike in a
             // search. The link is listed as a folder, and "sub-link/" sorts before "sub/" because
             // "-" has a lower byte value than "/".
             writeFile(r + "/disc.iso", "x");
             writeFile(r + "/notes.txt", "x");
             writeFile(r + "/sub/deeper.iso", "x");
             makeDirs(r + "/.hidden");
             makeDirs(r + "/.cache");
             writeFile(r + "/.backup.iso", "x");
             symlinkOrFail(r + "/sub", r + "/sub-link");
         },
         kFolderListingLimits,
         {"disc.iso", "sub-link/", "sub/"},
         false},
    };
    // Each case builds its tree in a fresh temporary folder, so no file of one case can turn up in
    // the walk of another.
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        c.build(root.path);
        const WalkResult result = walk({root.path}, c.limits);
        EXPECT_EQ(result.report.cut, c.cut);
        // Only the result bound says the walk stopped full.
        EXPECT_EQ(result.report.full, c.limits.maxResults == 2);
        // A walk that stops full must have handed over exactly the number it was allowed, and its
        // report must agree with what the callback received.
        if (c.limits.maxResults == 2) {
            EXPECT_EQ(result.entries.size(), 2u);
            EXPECT_EQ(result.report.handed, 2u);
            continue;
        }
        // How far a cut walk gets depends on the directory order, so this checks upper limits
        // instead of paths: at most 51 entries looked at, the one over the bound included, and at
        // most one image found.
        if (c.cut) {
            // Breadth first: what is found before the bound is a prefix of the tree.
            EXPECT_LE(result.report.entries, c.limits.maxEntries + 1);
            EXPECT_LE(result.entries.size(), c.expected.size());
            continue;
        }
        EXPECT_EQ(relativePaths(result.entries, root.path), c.expected);
    }
}

TEST(DiscWalk, ReportsNameFolderAndSize)
{
    TempDir root;
    // The content is 3,000 bytes long so that the size can be checked against a value that no
    // other field would give by chance.
    writeFile(root.path + "/sub/Disc 2.iso", std::string(3000, 'x'));
    const WalkResult result = walk({root.path}, kFoundSearchLimits);
    ASSERT_EQ(result.entries.size(), 1u);
    EXPECT_EQ(result.entries[0].name, "Disc 2.iso");
    EXPECT_EQ(result.entries[0].folder, root.path + "/sub");
    EXPECT_EQ(result.entries[0].size, 3000u);
    EXPECT_FALSE(result.entries[0].isFolder);
}

// The image is reachable from the root and from the Downloads folder, which is listed twice.
// Without a check for repeats across places it would come back up to three times.
TEST(DiscWalk, OverlappingPlacesGiveEachImageOnce)
{
    TempDir root;
    writeFile(root.path + "/Downloads/disc.iso", "x");
    const WalkResult result =
        walk({root.path, root.path + "/Downloads", root.path + "/Downloads"}, kFoundSearchLimits);
    EXPECT_EQ(relativePaths(result.entries, root.path),
              std::vector<std::string>{"Downloads/disc.iso"});
}

// The walk in a child process that has given up root for nobody, as a
// player's own launcher runs; its findings come back through a pipe.
std::vector<std::string> walkAsNobody(const std::string& root)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return {"pipe failed"};
    }
    // Giving up root cannot be undone in the process that does it, so the walk runs in a child and
    // the test process keeps its rights for the tests that follow.
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // The order matters: the groups have to go while the process is still root, because after
        // setuid it may no longer change them. Starting without root makes the first call fail,
        // and the test then fails on the message below.
        const bool dropped = setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
        std::string out;
        // If the locked folder were still readable, the walk would prove nothing about unreadable
        // ones. The message travels as an ordinary line, so the caller's comparison of paths fails
        // and shows it.
        if (!dropped || access((root + "/locked").c_str(), R_OK) == 0) {
            out = "privileges not dropped\n";
        } else {
            for (const std::string& p :
                 relativePaths(walk({root}, kFoundSearchLimits).entries, root)) {
                out += p + "\n";
            }
        }
        ssize_t ignored = write(fds[1], out.data(), out.size());
        (void)ignored;
        // Leaving this way skips the exit handlers and the flushing of output buffers that the
        // child inherited from the test process.
        _exit(0);
    }
    // The parent has to close its own write end, or the read loop below would never see the end of
    // the pipe after the child has exited.
    close(fds[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    // The child is reaped after the pipe has been read to its end. Waiting first could hang both
    // processes if the findings filled the pipe.
    waitpid(child, &status, 0);
    std::vector<std::string> lines;
    size_t start = 0;
    // Each line feed ends one path: "a\nb\n" gives "a" and "b", and text after the last line feed
    // is dropped. A fixture for this helper must therefore have no line feed in its names.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// Four images are made, two of them under "locked". The test needs root, both to drop to another
// user and to own a folder that this user cannot read.
TEST(DiscWalk, UnreadableFolderIsSkippedSilently)
{
    TempDir root;
    writeFile(root.path + "/before/a.iso", "x");
    writeFile(root.path + "/locked/hidden.iso", "x");
    writeFile(root.path + "/locked/inner/deeper.iso", "x");
    writeFile(root.path + "/после/b.iso", "x");
    // Everything readable by anyone but "locked", which only its owner reads.
    chmod(root.path.c_str(), 0755);
    // The inner folder is opened to everyone, so nothing but the mode of "locked" itself keeps its
    // images from the other user.
    for (const char* d : {"/before", "/после", "/locked/inner"}) {
        chmod((root.path + d).c_str(), 0755);
    }
    chmod((root.path + "/locked").c_str(), 0700);
    // The owner sees all three, so the folder is no empty one...
    EXPECT_EQ(relativePaths(walk({root.path}, kFoundSearchLimits).entries, root.path).size(), 4u);
    // ...and nobody sees the two outside it.
    EXPECT_EQ(walkAsNobody(root.path), (std::vector<std::string>{"before/a.iso", "после/b.iso"}));
}

// The flag is set before the walk begins, so a tree with three images must yield none, and the
// report must call the walk cut, not finished.
TEST(DiscWalk, StopEndsTheWalk)
{
    TempDir root;
    tenThousandFiles(root.path);
    const std::atomic<bool> stop{true};
    size_t found = 0;
    const WalkReport report =
        walkForDiscs({root.path}, kFoundSearchLimits, stop, [&](DiscEntry&&) { ++found; });
    EXPECT_TRUE(report.cut);
    EXPECT_EQ(found, 0u);
}

TEST(DiscSearchRun, HandsResultsToTheMainThreadThroughAnEvent)
{
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS));
    openJobWakes();
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    TempDir root;
    tenThousandFiles(root.path);
    std::shared_ptr<DiscSearchRun> run = startDiscSearch({root.path}, kFoundSearchLimits);
    std::vector<DiscEntry> taken;
    bool ended = false;
    int wakes = 0;
    // The deadline turns a lost wake into a failed expectation instead of an endless test. The
    // wait below returns after at most 100 ms, so the deadline is looked at again even when no
    // event comes.
    const uint64_t deadline = SDL_GetTicks() + 20000;
    while (!ended && SDL_GetTicks() < deadline) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 100) && event.type == SDL_EVENT_USER) {
            EXPECT_EQ(event.user.code, kDiscSearchCode);
            EXPECT_EQ(event.user.data1, nullptr) << "the event carries nothing to free";
            ++wakes;
            // One wake may bring a part of the results, so taken gathers them over all the calls,
            // and the loop ends when a call reports that the search is over.
            ended = takeDiscResults(*run, taken);
        }
    }
    EXPECT_TRUE(ended);
    EXPECT_GE(wakes, 1);
    EXPECT_EQ(relativePaths(taken, root.path),
              (std::vector<std::string>{"many/f0/a.iso", "many/f50/b.iso", "many/f99/c.xiso"}));
    // The handle is given up before the jobs are ended, and the wakes are closed before SDL shuts
    // down, the reverse of the order in which they were set up.
    run.reset();
    EXPECT_EQ(endAllJobs(kJobsEndWaitMs).left, 0u);
    closeJobWakes();
    SDL_Quit();
}

TEST(DiscSearchRun, DroppingARunningSearchStopsItsThread)
{
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS));
    openJobWakes();
    TempDir root;
    tenThousandFiles(root.path);
    for (int i = 0; i < 20; ++i) {
        // Started and dropped at once: the handle's destructor stops it.
        std::shared_ptr<DiscSearchRun> run = startDiscSearch({root.path}, kFoundSearchLimits);
    }
    // Stopped, every walk ends at its next entry and its thread is joined
    // long before the bound (each would take far longer to walk the tree).
    const JobsEnded ended = endAllJobs(5000);
    EXPECT_EQ(ended.left, 0u);
    EXPECT_EQ(jobThreadCount(), 0u);
    closeJobWakes();
    // Wakes that were posted before the close may still be queued, and no loop in this test takes
    // them out.
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    SDL_Quit();
}

namespace {

// A folder that never answers: a FUSE mount whose device nobody reads,
// made by a child in a mount namespace of its own, so nothing else on the
// machine meets it. This process reaches it through the child's root in
// /proc. Every look at it waits until release() kills the child, which
// ends the connection and lets the look fail.
struct HungMount {
    // Members are destroyed after the destructor's body has run, so the child and its mount are
    // gone before this folder is removed.
    TempDir dir;
    // A value of -1 means that there is no child to kill.
    pid_t holder = -1;
    std::string path;

    // Sets up the mount and waits until the child says whether it worked. A false result means
    // that path must not be used; the child, if there is one, is still ended by release().
    bool start()
    {
        if (geteuid() != 0) {
            ADD_FAILURE() << "mounting a FUSE file system needs root";
            return false;
        }
        const int fuse = open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fuse < 0) {
            ADD_FAILURE() << "no /dev/fuse: " << strerror(errno);
            return false;
        }
        const std::string point = dir.path + "/hung";
        makeDirs(point);
        // The strings are built before the fork, because the child may not allocate memory. The
        // file system is tied to the open device by its descriptor number, which the child
        // inherits, and the octal root mode 40000 stands for a directory.
        const std::string options =
            "fd=" + std::to_string(fuse) + ",rootmode=40000,user_id=0,group_id=0";
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) {
            close(fuse);
            return false;
        }
        holder = fork();
        // The steps depend on their order: first a mount namespace of its own, then private
        // propagation for everything under "/", so that the third step's mount does not spread
        // back to the rest of the machine.
        if (holder == 0) {
            // Only system calls here: the test process has other threads.
            const bool mounted = unshare(CLONE_NEWNS) == 0 &&
                                 mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                                 mount("hung", point.c_str(), "fuse", 0, options.c_str()) == 0;
            const char answer = mounted ? 'y' : 'n';
            (void)!write(ready[1], &answer, 1);
            if (!mounted) {
                _exit(1);
            }
            // The child has to stay alive, since it holds both the namespace and the device
            // descriptor that keep the mount there and silent.
            for (;;) {
                pause();
            }
        }
        // With this copy closed, the child's descriptor is the last one, so killing the child
        // closes the device and breaks the connection.
        close(fuse);
        // If the child dies without answering, the read below then returns 0 instead of waiting
        // forever.
        close(ready[1]);
        char answer = 'n';
        const bool heard = holder > 0 && read(ready[0], &answer, 1) == 1;
        close(ready[0]);
        // The mount is not visible at its plain path in this process, so the path goes through the
        // child's own view of the file system.
        path = "/proc/" + std::to_string(holder) + "/root" + point;
        EXPECT_TRUE(heard && answer == 'y') << "the FUSE mount failed";
        return heard && answer == 'y';
    }
    // A second call does nothing, because holder is back at -1. The test can therefore release the
    // folder early and leave the destructor to cover the paths that return before that.
    void release()
    {
        if (holder > 0) {
            kill(holder, SIGKILL);
            waitpid(holder, nullptr, 0);
            holder = -1;
        }
    }
    ~HungMount()
    {
        release();
    }
};

} // namespace

TEST(DiscSearchRun, AnAbandonedSearchReadsNoEntryOnceTheHungFolderLetsGo)
{
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS));
    TempDir root;
    tenThousandFiles(root.path);
    HungMount hung;
    ASSERT_TRUE(hung.start());
    // The walk waits on the hung place before it reaches the fixture tree,
    // so the run is let go while it cannot have read a single entry.
    std::shared_ptr<DiscSearchRun> run =
        startDiscSearch({hung.path, root.path}, kFoundSearchLimits);
    // The test needs a handle of its own to ask for the final state after the run has been
    // abandoned.
    const std::shared_ptr<DiscSearchRun> watched = run; // outlives the drop
    abandonDiscSearch(run);
    // The folder is let go after the abandon, so the walk already has its order to stop when its
    // first look returns.
    hung.release();

    std::vector<DiscEntry> taken;
    DiscSearchState state;
    EXPECT_TRUE(waitUntil([&] {
        // The current time goes in with each call, and the state counts as final when the run has
        // ended and is no longer reported as not answering.
        state = takeDiscResults(*watched, taken, SDL_GetTicks());
        return state.ended && !state.notAnswering;
    })) << "the walk never ended";
    // The 10,000 entries behind the hung place stay unread: the walk stops
    // at the first one it looks at.
    EXPECT_TRUE(state.report.cut);
    EXPECT_LE(state.report.entries, 1u);
    EXPECT_TRUE(taken.empty()) << taken.size() << " images found after the drop";
    EXPECT_EQ(endAllJobs(kJobsEndWaitMs).left, 0u);
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    SDL_Quit();
}

TEST(DiscPlaces, ComeInOrderEachOnlyWhenItExists)
{
    TempDir t;
    const std::string home = t.path + "/home";
    makeDirs(t.path + "/game");
    makeDirs(home + "/Téléchargements");
    makeDirs(home + "/Desktop");
    makeDirs(t.path + "/media/deck/SD CARD");
    makeDirs(t.path + "/media/usb");
    // The Downloads folder has a name of its own here, and the desktop entry points to a missing
    // folder although a real Desktop folder exists. The entry in the file must win over the usual
    // name in both cases.
    writeFile(home + "/.config/user-dirs.dirs",
              "# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n"
              "XDG_DESKTOP_DIR=\"$HOME/Missing\"\n");
    PlaceSources sources;
    sources.gameRoot = t.path + "/game";
    sources.home = home;
    sources.userDirsFile = home + "/.config/user-dirs.dirs";
    // The 2 lets volumes lie one or two levels below the media folder, so deck and the SD CARD
    // folder inside it are both offered.
    sources.mediaRoots = {{t.path + "/media", 2}};
    // The fixture's volumes are plain folders and not mounts, so the mount check has to be off for
    // them to count.
    sources.volumesMustBeMounts = false;
    std::vector<std::string> got;
    for (const DiscPlace& p : discPlaces(sources)) {
        got.push_back(p.label + "=" + p.path.substr(t.path.size()));
    }
    // The desktop folder the file names does not exist: no Desktop place.
    EXPECT_EQ(got, (std::vector<std::string>{"Game=/game", "Home=/home",
                                             "Downloads=/home/Téléchargements", "deck=/media/deck",
                                             "SD CARD=/media/deck/SD CARD", "usb=/media/usb"}));

    // Without a user-dirs file the usual names count; a place reached
    // twice (a download folder that is the home folder) is offered once.
    sources.userDirsFile = t.path + "/none";
    sources.mediaRoots.clear();
    got.clear();
    for (const DiscPlace& p : discPlaces(sources)) {
        got.push_back(p.label);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"Game", "Home", "Desktop"}));
    // This names the home folder as the download folder, with a slash at its end. It must not be
    // added beside Home, which leaves Game, Home and the usual Desktop: three places.
    writeFile(sources.userDirsFile, "XDG_DOWNLOAD_DIR=\"$HOME/\"\n");
    EXPECT_EQ(discPlaces(sources).size(), 3u);
}

TEST(DiscPlaces, OnlyMountPointsAreVolumes)
{
    TempDir t;
    EXPECT_TRUE(isMountPoint("/proc"));
    EXPECT_TRUE(isMountPoint("/"));
    EXPECT_FALSE(isMountPoint(t.path));
    EXPECT_FALSE(isMountPoint(t.path + "/missing"));
}

// Images with the same time fall back to their names: a.iso and b.iso both have 2, so a.iso comes
// first although it was added last.
TEST(DiscOrders, NewestFirstAndListingOrder)
{
    auto entry = [](const char* name, int64_t modified, bool folder) {
        DiscEntry e;
        e.name = name;
        e.path = std::string("/x/") + name;
        e.modified = modified;
        e.isFolder = folder;
        return e;
    };
    std::vector<DiscEntry> found = {entry("old.iso", 1, false), entry("new.iso", 3, false),
                                    entry("b.iso", 2, false), entry("a.iso", 2, false)};
    sortNewestFirst(found);
    std::vector<std::string> names;
    for (const DiscEntry& e : found) {
        names.push_back(e.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"new.iso", "a.iso", "b.iso", "old.iso"}));

    std::vector<DiscEntry> listing = {entry("..", 0, true),       entry(".config", 0, true),
                                      entry("zeta", 0, true),     entry("Alpha", 0, true),
                                      entry("old.iso", 1, false), entry("new.iso", 2, false)};
    // The first entry, "..", keeps its place. Images follow, newest first, then the folders by
    // name, and .config comes last although a dot sorts before letters.
    sortListing(listing, 1);
    names.clear();
    for (const DiscEntry& e : listing) {
        names.push_back(e.name);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"..", "new.iso", "old.iso", "Alpha", "zeta", ".config"}));
}

// The root is its own parent, so going up from there stays put, and a slash at the end does not
// count as a level: "/a/b/" gives "/a".
TEST(DiscOrders, ParentFolder)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/home/deck/Downloads", "/home/deck"}, {"/home", "/"}, {"/", "/"}, {"/a/b/", "/a"}};
    for (const auto& [path, parent] : cases) {
        EXPECT_EQ(parentFolder(path), parent) << path;
    }
}

} // namespace
