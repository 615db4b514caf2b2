// Settings entries a broken or hostile machine leaves behind: links,
// devices, FIFOs, directories, oversized files, the leftovers of a save cut
// short. Each case checks what loading reports and what a save leaves, down
// to file bytes, permission bits and link targets; the order of the flush
// and rename calls is recorded through the save's system-call seam.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/util.h"
#include "settings/settings_file.h"
#include "test_support.h"

namespace {

// What is at a path, without following a link there.
struct Entry {
    char type = '-'; // f regular, l link, p FIFO, d directory, c device, - nothing
    std::string linkTarget;
    std::string bytes;
    mode_t mode = 0;
    // Compares all four fields, so a single EXPECT_EQ on two entries catches a changed type, link
    // target, content or permission bit.
    bool operator==(const Entry&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of Entry. The mode is printed in octal and the stream set back to decimal for the
// size. At most 80 bytes are shown, because one case below holds a file of many megabytes.
void PrintTo(const Entry& entry, std::ostream* out)
{
    *out << "{type " << entry.type << ", link \"" << entry.linkTarget << "\", mode 0" << std::oct
         << entry.mode << std::dec << ", " << entry.bytes.size() << " bytes \""
         << entry.bytes.substr(0, 80) << "\"}";
}

Entry entryAt(const std::string& path)
{
    Entry entry;
    struct stat info {};
    // Any failure of lstat, not just a missing entry, comes back as type '-'.
    if (lstat(path.c_str(), &info) != 0) {
        return entry;
    }
    entry.mode = info.st_mode & 0777;
    if (S_ISLNK(info.st_mode)) {
        entry.type = 'l';
        char target[4096];
        // readlink adds no terminating zero, so the text is cut by the returned length. A failed
        // call returns -1 and gives an empty target.
        const ssize_t length = readlink(path.c_str(), target, sizeof target);
        entry.linkTarget.assign(target, length > 0 ? static_cast<size_t>(length) : 0);
        // The permission bits of a link mean nothing on Linux, where they read as 0777. Zeroing
        // them lets an expected link entry be written with mode 0.
        entry.mode = 0;
    } else if (S_ISREG(info.st_mode)) {
        entry.type = 'f';
        // Only regular files are opened here. Reading a FIFO would block for want of a writer.
        entry.bytes = readFile(path);
    } else {
        // Whatever is neither FIFO nor directory ends up as 'c', sockets and block devices
        // included.
        entry.type = S_ISFIFO(info.st_mode) ? 'p' : S_ISDIR(info.st_mode) ? 'd' : 'c';
    }
    return entry;
}

struct Root {
    TempDir dir;
    // These initialisers build on each other and run in the order of declaration, so dir must stay
    // first and temp last.
    std::string privateDir = dir.path + "/private";
    std::string path = privateDir + "/launcher.json";
    std::string temp = path + ".tmp";
    Root()
    {
        // Neither mkfifo nor symlink creates a parent directory, so the cases need this one to
        // exist before they run.
        makeDirs(privateDir);
    }
};

// Settings that differ from the defaults, so a save shows in the bytes.
LauncherSettings changedSettings()
{
    LauncherSettings s;
    s.fps = 120;
    s.gameSource = "/games/disc2.iso";
    return s;
}

// The unknown key holds a comma inside a string, so a save that split values at commas would
// damage it. The fps of 60 differs from the 120 in changedSettings().
const std::string kStored = "{\n  \"extra\": [1, \"a,b\"],\n  \"fps\": 60\n}\n";

// The bytes a save of changedSettings() makes of `original` in a plain
// regular file: what every successful save below must leave.
std::string savedFrom(const std::string& original)
{
    // The expected bytes come from a real save in a separate root, so the tests follow the
    // writer's format instead of repeating it. An empty `original` means that no file exists
    // before the save, not that an empty one does.
    Root reference;
    if (!original.empty()) {
        writeFile(reference.path, original);
    }
    EXPECT_TRUE(saveSettings(reference.path, changedSettings()).saved());
    return readFile(reference.path);
}

struct UnusableCase {
    const char* why;
    std::function<void(const Root&)> make;
    std::string problem;
};

// The problem text must match the reported reason exactly. The oversized file is an object of
// nothing but spaces, two bytes longer than kMaxSettingsFileBytes, so its size is the only ground
// for refusing it. The last link names itself relative to its own directory, which makes the
// kernel give up with ELOOP.
const UnusableCase kUnusable[] = {
    {"a FIFO would block start-up",
     [](const Root& r) { ASSERT_EQ(mkfifo(r.path.c_str(), 0644), 0); }, "not a regular file"},
    {"a link to /dev/zero never ends",
     [](const Root& r) { ASSERT_EQ(symlink("/dev/zero", r.path.c_str()), 0); },
     "not a regular file"},
    {"a directory", [](const Root& r) { makeDirs(r.path + "/inside"); }, "not a regular file"},
    {"larger than 16 MiB",
     [](const Root& r) { writeFile(r.path, "{" + std::string(kMaxSettingsFileBytes, ' ') + "}"); },
     "larger than 16 MiB"},
    {"a key without a value", [](const Root& r) { writeFile(r.path, "{\"a\":}"); },
     "not a complete JSON object"},
    {"cut off in the middle", [](const Root& r) { writeFile(r.path, "{\"fps\": 120, \"msaa\""); },
     "not a complete JSON object"},
    {"a link to itself",
     [](const Root& r) { ASSERT_EQ(symlink("launcher.json", r.path.c_str()), 0); },
     std::strerror(ELOOP)},
};

TEST(HostileSettingsEntry, UnusableEntriesLoadAsDefaultsWithAReasonAndAreNeverReplaced)
{
    for (const UnusableCase& c : kUnusable) {
        SCOPED_TRACE(c.why);
        Root root;
        c.make(root);
        // Taken after the entry is made and before anything loads or saves, so the comparison at
        // the end covers both calls.
        const Entry before = entryAt(root.path);

        const SettingsLoad load = loadSettingsFile(root.path);
        EXPECT_EQ(load.settings, LauncherSettings{});
        // Must be an ASSERT, since the next line dereferences the optional.
        ASSERT_TRUE(load.failure.has_value());
        EXPECT_EQ(load.failure->reason, c.problem);

        const SettingsSave save = saveSettings(root.path, changedSettings());
        ASSERT_FALSE(save.saved());
        // Tells a save refused because of what is already at the path from one that failed while
        // writing.
        EXPECT_TRUE(save.unreadable);
        EXPECT_EQ(save.failure->reason, c.problem);
        EXPECT_EQ(entryAt(root.path), before);
        EXPECT_EQ(entryAt(root.temp).type, '-');
    }
}

TEST(HostileSettingsEntry, UsableFilesReportNoProblem)
{
    Root root;
    EXPECT_FALSE(loadSettingsFile(root.path).failure) << "missing";
    writeFile(root.path, " \r\n\t");
    EXPECT_FALSE(loadSettingsFile(root.path).failure) << "white space only: a save fills it";
    writeFile(root.path, kStored);
    EXPECT_FALSE(loadSettingsFile(root.path).failure);
    EXPECT_EQ(loadSettingsFile(root.path).settings.fps, 60);
}

struct SaveCase {
    const char* why;
    std::function<void(const Root&)> make;
    // Checks on what the save left besides the settings file's bytes.
    std::function<void(const Root&)> check;
};

// Relative link targets resolve from the directory holding the link, so "../victim" inside private
// names a file directly under the root. The victim gets mode 0600 so that a changed permission
// would show as well as changed bytes.
const SaveCase kSaves[] = {
    {"a regular temporary left by a save cut short",
     [](const Root& r) {
         writeFile(r.path, kStored);
         writeFile(r.temp, "{\"half\": ");
     },
     [](const Root&) {}},
    {"a link at the temporary path is removed, its target untouched",
     [](const Root& r) {
         writeFile(r.path, kStored);
         writeFile(r.dir.path + "/victim", "keep me\n");
         ASSERT_EQ(chmod((r.dir.path + "/victim").c_str(), 0600), 0);
         ASSERT_EQ(symlink("../victim", r.temp.c_str()), 0);
     },
     [](const Root& r) {
         EXPECT_EQ(entryAt(r.dir.path + "/victim"), (Entry{'f', "", "keep me\n", 0600}));
     }},
    {"a dangling link at the temporary path creates nothing where it points",
     [](const Root& r) {
         writeFile(r.path, kStored);
         ASSERT_EQ(symlink("../nowhere", r.temp.c_str()), 0);
     },
     [](const Root& r) { EXPECT_EQ(entryAt(r.dir.path + "/nowhere").type, '-'); }},
};

TEST(HostileSettingsEntry, SavesThroughLeftoversAtTheTemporaryPath)
{
    // The umask belongs to the whole process and decides the mode of new files: 0666 & ~022 =
    // 0644, the mode expected below. It is set before the first file is made and put back at the
    // end for later tests.
    const mode_t previous = umask(022);
    const std::string expected = savedFrom(kStored);
    for (const SaveCase& c : kSaves) {
        SCOPED_TRACE(c.why);
        Root root;
        c.make(root);
        EXPECT_TRUE(saveSettings(root.path, changedSettings()).saved());
        EXPECT_EQ(entryAt(root.path), (Entry{'f', "", expected, 0644}));
        EXPECT_EQ(entryAt(root.temp).type, '-');
        c.check(root);
    }
    umask(previous);
}

TEST(HostileSettingsEntry, ADirectoryAtTheTemporaryPathFailsTheSave)
{
    Root root;
    writeFile(root.path, kStored);
    // The directory is given a child because unlink refuses a directory and rmdir refuses one that
    // is not empty, so a plain removal cannot clear the path.
    makeDirs(root.temp + "/inside");
    EXPECT_FALSE(saveSettings(root.path, changedSettings()).saved());
    // The expected mode is read from the entry itself, so this line checks the type and the bytes.
    EXPECT_EQ(entryAt(root.path), (Entry{'f', "", kStored, entryAt(root.path).mode}));
    EXPECT_EQ(entryAt(root.temp).type, 'd');
    EXPECT_TRUE(fileExists(root.temp + "/inside"));
}

TEST(HostileSettingsEntry, ReplacedFileKeepsItsMode)
{
    const mode_t previous = umask(022);
    const std::string expected = savedFrom(kStored);
    // Under umask 022 a newly created file cannot come out as 0664 or 0666, as the group and other
    // write bits are masked: 0666 becomes 0644. These two pass only if the save sets the mode
    // explicitly, while 0600 and 0640 show that it does not widen access.
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0664}, mode_t{0666}}) {
        SCOPED_TRACE(mode);
        Root root;
        writeFile(root.path, kStored);
        ASSERT_EQ(chmod(root.path.c_str(), mode), 0);
        EXPECT_TRUE(saveSettings(root.path, changedSettings()).saved());
        EXPECT_EQ(entryAt(root.path), (Entry{'f', "", expected, mode}));
    }
    umask(previous);
}

struct LinkCase {
    const char* why;
    bool absolute; // the link holds an absolute path, else a relative one
    bool targetExists;
};

const LinkCase kLinks[] = {
    {"relative link to a file kept elsewhere", false, true},
    {"link to a file not written yet", false, false},
    {"absolute link", true, true},
};

TEST(HostileSettingsEntry, ALinkedSettingsFileIsSavedWhereItLives)
{
    const mode_t previous = umask(022);
    const std::string expected = savedFrom(kStored);
    const std::string expectedFresh = savedFrom("");
    for (const LinkCase& c : kLinks) {
        SCOPED_TRACE(c.why);
        Root root;
        TempDir elsewhere; // a sibling of the game root
        const std::string target = elsewhere.path + "/settings.json";
        // The relative text climbs from private to the root and on to the parent of the root, then
        // down into the other directory. It resolves only while both temporary directories share
        // one parent.
        const std::string linkText =
            c.absolute ? target : "../../" + fileNameOf(elsewhere.path) + "/settings.json";
        if (c.targetExists) {
            writeFile(target, kStored);
            ASSERT_EQ(chmod(target.c_str(), 0640), 0);
        }
        ASSERT_EQ(symlink(linkText.c_str(), root.path.c_str()), 0);
        // Shows that the link resolves before the save is judged: 60 comes from the stored target,
        // and the default fps from a target that does not exist yet.
        ASSERT_EQ(loadSettings(root.path).fps, c.targetExists ? 60 : LauncherSettings{}.fps);

        EXPECT_TRUE(saveSettings(root.path, changedSettings()).saved());
        EXPECT_EQ(entryAt(root.path), (Entry{'l', linkText, "", 0})) << "the link stays";
        // An existing target keeps its 0640, while one created by the save gets 0644 from the
        // umask.
        EXPECT_EQ(entryAt(target), (Entry{'f', "", c.targetExists ? expected : expectedFresh,
                                          mode_t(c.targetExists ? 0640 : 0644)}));
        EXPECT_EQ(entryAt(root.temp).type, '-');
        // The temporary file may be neither beside the link nor beside the target once the save is
        // done.
        EXPECT_EQ(entryAt(target + ".tmp").type, '-');
        EXPECT_EQ(loadSettings(root.path), loadSettings(target));
    }
    umask(previous);
}

// Records the save's flush and rename calls by the names of the files they
// touch, and fails a flush of the named file on request.
std::vector<std::string> gCalls;
std::string gFailSyncOf;

std::string baseName(const std::string& path)
{
    // Without a slash rfind returns npos, and adding 1 wraps to 0, so the whole text is returned.
    return path.substr(path.rfind('/') + 1);
}

std::string nameOfDescriptor(int fd)
{
    char target[4096];
    // The kernel shows each open descriptor as a link to its path, which works for directories
    // too. That is how flushing the parent directory is recorded as "fsync private".
    const ssize_t length =
        readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
    return baseName(std::string(target, length > 0 ? static_cast<size_t>(length) : 0));
}

int recordingFsync(int fd)
{
    const std::string name = nameOfDescriptor(fd);
    // Recorded before the failure is decided, so a flush that is made to fail still appears in the
    // list.
    gCalls.push_back("fsync " + name);
    if (name == gFailSyncOf) {
        errno = EIO;
        return -1;
    }
    return ::fsync(fd);
}

int recordingRename(const char* from, const char* to)
{
    gCalls.push_back("rename " + baseName(from) + " " + baseName(to));
    // The real rename runs, so the test can check the file's bytes afterwards as well as the order
    // of calls.
    return ::rename(from, to);
}

const SettingsFileCalls kRecording = {recordingFsync, recordingRename};

struct RecordedCalls {
    explicit RecordedCalls(const std::string& failSyncOf = "")
    {
        // Clearing here, not in the destructor, lets a test read the list after recording has
        // ended, and keeps the calls of one case out of the next.
        gCalls.clear();
        gFailSyncOf = failSyncOf;
        setSettingsFileCalls(&kRecording);
    }
    ~RecordedCalls()
    {
        // Runs on every way out of the scope, so the recording table does not stay installed for
        // later tests.
        setSettingsFileCalls(nullptr);
    }
};

struct DurabilityCase {
    const char* why;
    std::string failSyncOf;
    bool saved;
    // Separate from `saved`, because a failed directory flush comes after the rename: the save
    // fails although the new bytes are in place.
    bool replaced; // the file holds the new bytes afterwards
    std::vector<std::string> calls;
};

const DurabilityCase kDurability[] = {
    {"data flushed, renamed, then the directory flushed",
     "",
     true,
     true,
     {"fsync launcher.json.tmp", "rename launcher.json.tmp launcher.json", "fsync private"}},
    {"a failed data flush keeps the old file",
     "launcher.json.tmp",
     false,
     false,
     {"fsync launcher.json.tmp"}},
    // Once renamed the old file is gone; the save still reports failure, so
    // the game is not started on settings that may not survive.
    {"a failed directory flush fails the save",
     "private",
     false,
     true,
     {"fsync launcher.json.tmp", "rename launcher.json.tmp launcher.json", "fsync private"}},
};

TEST(SaveDurability, FlushOrderAndFailedFlushes)
{
    // Made before recording starts, so the calls of this reference save are not in any list.
    const std::string expected = savedFrom(kStored);
    for (const DurabilityCase& c : kDurability) {
        SCOPED_TRACE(c.why);
        Root root;
        writeFile(root.path, kStored);
        bool saved = false;
        {
            // The inner block ends the recording before the checks below, while gCalls keeps what
            // was recorded.
            RecordedCalls recorded(c.failSyncOf);
            saved = saveSettings(root.path, changedSettings()).saved();
        }
        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(gCalls, c.calls);
        EXPECT_EQ(readFile(root.path), c.replaced ? expected : kStored);
        EXPECT_EQ(entryAt(root.temp).type, '-');
    }
}

} // namespace
