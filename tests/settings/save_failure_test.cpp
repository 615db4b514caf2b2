// Saves that must fail, each against a real fault: permissions enforced by
// dropping to an unprivileged user (the tests run as root in CI), a full
// file system, a rename the kernel refuses. In every case the old file
// stays byte for byte and no temporary file is left behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "settings/settings_file.h"
#include "test_support.h"

namespace {

constexpr uid_t kNobody = 65534;
constexpr int kChildSetupFailed = 100;

std::string fixture(const std::string& name)
{
    return readFile(std::string(LAUNCHER_FIXTURES_DIR) + "/settings/" + name);
}

struct Root {
    TempDir dir;
    std::string privateDir = dir.path + "/private";
    std::string path = privateDir + "/launcher.json";
};

// Runs `body` in a forked child and returns its exit status. `asNobody`
// drops to an unprivileged user first when we are root, so permissions
// are enforced; `ownMounts` gives the child a private mount namespace
// whose mounts vanish with it.
int inChild(bool asNobody, bool ownMounts, const std::function<int()>& body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (ownMounts && (unshare(CLONE_NEWNS) != 0 ||
                          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)) {
            _exit(kChildSetupFailed);
        }
        if (asNobody && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
             setresuid(kNobody, kNobody, kNobody) != 0)) {
            _exit(kChildSetupFailed);
        }
        _exit(body());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// 1 when the save went through, 0 when it failed for want of permission
// (and says so), 2 when it failed for another reason.
int saveInChild(const std::string& path, bool asNobody)
{
    return inChild(asNobody, false, [&] {
        const SettingsSave save = saveSettings(path, LauncherSettings{});
        if (save.saved()) {
            return 1;
        }
        return save.failure->error == EACCES && save.failure->reason == std::strerror(EACCES) ? 0
                                                                                              : 2;
    });
}

struct PermissionCase {
    const char* why;
    mode_t privateMode;
    mode_t fileMode;
    bool unreadable; // loading reports the file as unusable
};

const PermissionCase kPermissionCases[] = {
    {"existing file cannot be read", 0777, 0000, true},
    {"directory cannot be written", 0555, 0644, false},
    {"file status cannot be determined (no search permission)", 0666, 0644, true},
};

TEST(SaveSettingsFails, PermissionFaultsAsUnprivilegedUser)
{
    for (const PermissionCase& c : kPermissionCases) {
        SCOPED_TRACE(c.why);
        Root root;
        const std::string original = fixture("unknown_keys.json");
        writeFile(root.path, original);
        ASSERT_EQ(chmod(root.dir.path.c_str(), 0755), 0);
        ASSERT_EQ(chmod(root.path.c_str(), c.fileMode), 0);
        ASSERT_EQ(chmod(root.privateDir.c_str(), c.privateMode), 0);

        EXPECT_EQ(inChild(true, false,
                          [&] {
                              const SettingsLoad load = loadSettingsFile(root.path);
                              return !load.failure ? 0
                                     : load.failure->error == EACCES &&
                                             load.failure->reason == std::strerror(EACCES)
                                         ? 1
                                         : 2;
                          }),
                  c.unreadable ? 1 : 0)
            << "the load reports Permission denied exactly when the file cannot be read";
        EXPECT_EQ(saveInChild(root.path, true), 0) << "the save must fail with Permission denied";
        EXPECT_EQ(readFile(root.path), original);
        EXPECT_FALSE(fileExists(root.path + ".tmp"));

        // The same save goes through once the fault is gone, so the fault
        // above is what stopped it.
        ASSERT_EQ(chmod(root.privateDir.c_str(), 0777), 0);
        ASSERT_EQ(chmod(root.path.c_str(), 0666), 0);
        EXPECT_EQ(saveInChild(root.path, true), 1);
    }
}

struct ContentCase {
    const char* why;
    const char* fixtureName;
};

const ContentCase kUnscannableFiles[] = {
    {"cut off in the middle", "truncated.json"},
    {"starts with a byte order mark", "bom.json"},
    {"starts with a comment", "comment_first.json"},
};

TEST(SaveSettingsFails, FileThatDoesNotScanIsLeftAlone)
{
    for (const ContentCase& c : kUnscannableFiles) {
        SCOPED_TRACE(c.why);
        Root root;
        const std::string original = fixture(c.fixtureName);
        writeFile(root.path, original);
        EXPECT_FALSE(saveSettings(root.path, LauncherSettings{}).saved());
        EXPECT_EQ(readFile(root.path), original);
        EXPECT_FALSE(fileExists(root.path + ".tmp"));
    }
}

TEST(SaveSettingsFails, MissingPrivateDirectoryIsNotCreated)
{
    Root root;
    EXPECT_FALSE(saveSettings(root.path, LauncherSettings{}).saved());
    EXPECT_FALSE(fileExists(root.privateDir));
}

TEST(SaveSettingsFails, PathThatIsADirectory)
{
    Root root;
    writeFile(root.path + "/inside", "keep");
    EXPECT_FALSE(saveSettings(root.path, LauncherSettings{}).saved());
    EXPECT_EQ(readFile(root.path + "/inside"), "keep");
    EXPECT_FALSE(fileExists(root.path + ".tmp"));
}

// Codes a mount-namespace child reports, one bit per broken promise.
constexpr int kSaved = 1;
constexpr int kFileChanged = 2;
constexpr int kTempLeft = 4;
constexpr int kWrongReason = 8;
constexpr const char* kCodes =
    "1: saved, 2: file changed, 4: temporary left, 8: not the system's reason, 100: no fault made";

// Saves over `original`, which must fail with the errno `expected` and
// the system's words for it, as a write failure (not as a file that
// cannot be read).
int saveAndCheck(const std::string& path, const std::string& original, int expected)
{
    const SettingsSave save = saveSettings(path, LauncherSettings{});
    int code = save.saved() ? kSaved : 0;
    if (!save.saved() && (save.unreadable || save.failure->error != expected ||
                          save.failure->reason != std::strerror(expected))) {
        code |= kWrongReason;
    }
    if (readFile(path) != original) {
        code |= kFileChanged;
    }
    if (fileExists(path + ".tmp")) {
        code |= kTempLeft;
    }
    return code;
}

// Fills the file system holding `dir` until it has not one byte left.
bool fillFileSystem(const std::string& dir)
{
    const int fd = open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        return false;
    }
    const std::string block(4096, 'x');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, "x", 1) > 0) {
    }
    const bool full = errno == ENOSPC;
    close(fd);
    return full;
}

TEST(SaveSettingsFails, FullFileSystem)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    Root root;
    makeDirs(root.privateDir);
    const std::string original = fixture("unknown_keys.json");
    const int code = inChild(false, true, [&] {
        if (mount("tmpfs", root.privateDir.c_str(), "tmpfs", 0, "size=16k") != 0) {
            return kChildSetupFailed;
        }
        writeFile(root.path, original);
        if (readFile(root.path) != original || !fillFileSystem(root.privateDir)) {
            return kChildSetupFailed;
        }
        return saveAndCheck(root.path, original, ENOSPC);
    });
    EXPECT_EQ(code, 0) << kCodes;
}

TEST(SaveSettingsFails, RenameRefused)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "bind mounts need root";
    }
    // A file that is a mount point cannot be replaced by rename (EBUSY),
    // while it can still be read and its directory written.
    Root root;
    const std::string original = fixture("unknown_keys.json");
    writeFile(root.path, original);
    const int code = inChild(false, true, [&] {
        if (mount(root.path.c_str(), root.path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return kChildSetupFailed;
        }
        return saveAndCheck(root.path, original, EBUSY);
    });
    EXPECT_EQ(code, 0) << kCodes;
    EXPECT_EQ(readFile(root.path), original);
    EXPECT_FALSE(fileExists(root.path + ".tmp"));
    EXPECT_TRUE(saveSettings(root.path, LauncherSettings{}).saved())
        << "without the mount it saves";
}

} // namespace
