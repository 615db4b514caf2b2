// The settings file through the launcher's own start-up and shutdown: a
// file that cannot be read or does not scan is shown from the first frame,
// is never overwritten and stops the game start, and the real executable
// reports why on standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>

#include "app/actions.h"
#include "offscreen_launcher.h"
#include "settings/settings_file.h"

namespace {

std::string fixture(const std::string& name)
{
    return readFile(std::string(LAUNCHER_FIXTURES_DIR) + "/settings/" + name);
}

struct GameRoot {
    TempDir dir;
    std::string settingsPath = dir.path + "/private/launcher.json";
    explicit GameRoot(const std::string& settingsText)
    {
        markGameBuilt(dir.path);
        writeFile(settingsPath, settingsText);
    }
};

TEST(LauncherSettings, UnscannableFileIsShownStopsTheGameStartAndIsLeftAlone)
{
    const std::string original = fixture("truncated.json");
    GameRoot root(original);
    OffscreenLauncher app;
    ASSERT_TRUE(app.start(root.dir.path));
    ASSERT_TRUE(app.launcher.gameBuilt);
    EXPECT_EQ(app.launcher.statusMessage, words(said(MessageId::settingsUnreadable)))
        << "from the first frame";
    app.frames(1);
    // Start Game through F5, the Start Game row and the sidebar's PLAY:
    // each stays open and says why.
    for (const auto& press : std::initializer_list<std::function<void()>>{
             [&] { app.pushKey(SDLK_F5); },
             [&] { app.pushKey(SDLK_RETURN); }, // the selected row is Start Game
             [&] {
                 app.pushClick(app.launcher.hits.primaryRect.x + 4,
                               app.launcher.hits.primaryRect.y + 4);
             },
         }) {
        app.pushKey(SDLK_DOWN); // any key clears the message first
        app.pushKey(SDLK_UP);
        app.frames(1);
        ASSERT_EQ(app.launcher.statusMessage, "");
        press();
        app.frames(2);
        EXPECT_EQ(app.session.loop.exitCode, -1) << "the game is not started";
        EXPECT_EQ(app.launcher.statusMessage, words(said(MessageId::settingsBlockStart)));
    }
    app.pushQuit();
    app.frames(2);

    testing::internal::CaptureStderr();
    const int status = app.finish();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "launcher: cannot read " + root.settingsPath +
                       ": not a complete JSON object\n"
                       "launcher: cannot write " +
                       root.settingsPath + "\n");
    EXPECT_EQ(readFile(root.settingsPath), original);
    EXPECT_FALSE(fileExists(root.settingsPath + ".tmp"));
}

TEST(LauncherSettings, QuitKeepsUnknownKeysAndTheStoredAspect)
{
    GameRoot root("{\n  \"extra\": [1, \"a,b\"],\n  \"screen\": \"3440:1440\"\n}\n");
    OffscreenLauncher app;
    ASSERT_TRUE(app.start(root.dir.path));
    EXPECT_EQ(app.launcher.choices[aspectRatio], 3);
    app.frames(1);
    app.pushQuit();
    app.frames(2);
    EXPECT_EQ(app.finish(), 1);
    const std::string saved = readFile(root.settingsPath);
    EXPECT_EQ(saved.rfind("{\n  \"extra\": [1, \"a,b\"],\n  \"screen\": \"3440:1440\",\n", 0), 0u)
        << saved;
    EXPECT_EQ(loadSettings(root.settingsPath).screen, "3440:1440");
}

TEST(LauncherSettings, GameStartSavesAndExitsWithZero)
{
    GameRoot root("{\"fps\": 120, \"extra\": true}");
    OffscreenLauncher app;
    ASSERT_TRUE(app.start(root.dir.path));
    app.frames(1);
    app.pushKey(SDLK_F5);
    app.frames(2);
    EXPECT_EQ(app.finish(), 0);
    const LauncherSettings saved = loadSettings(root.settingsPath);
    EXPECT_EQ(saved.fps, 120);
    EXPECT_NE(saved.height, 0) << "the display height is stored, not 0";
    EXPECT_EQ(readFile(root.settingsPath).rfind("{\n  \"fps\": 120,\n  \"extra\": true,\n", 0), 0u);
}

// A save that fails while writing, not reading, says why on its line: here
// a directory that someone left where the new file is written first.
TEST(LauncherSettings, AFailedWriteSaysWhyAndStopsTheGameStart)
{
    const std::string original = "{\"fps\": 120}";
    GameRoot root(original);
    makeDirs(root.settingsPath + ".tmp/inside");
    OffscreenLauncher app;
    ASSERT_TRUE(app.start(root.dir.path));
    app.frames(1);
    app.pushKey(SDLK_F5);
    app.frames(2);
    ASSERT_EQ(app.session.loop.exitCode, kStartGame);
    testing::internal::CaptureStderr();
    EXPECT_EQ(app.finish(), 1) << "the game is not started";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "launcher: cannot write " +
                                                          root.settingsPath +
                                                          ": launcher.json.tmp is a directory\n");
    EXPECT_EQ(readFile(root.settingsPath), original);
    EXPECT_TRUE(fileExists(root.settingsPath + ".tmp/inside")) << "what was there is left";
}

// Whether `pid` has a handler for SIGTERM yet; SDL installs one when it
// starts, and from then on SIGTERM arrives as a quit event.
bool catchesSigterm(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
            return (mask & (1ull << (SIGTERM - 1))) != 0;
        }
    }
    return false;
}

// Waits for the child for at most `limit`; kills it when it hangs.
int waitWithLimit(pid_t pid, std::chrono::seconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What is at a path, without following a link there: its type, and the
// link's target or the file's bytes.
std::string describeEntry(const std::string& path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return "nothing";
    }
    if (S_ISLNK(info.st_mode)) {
        char target[4096];
        const ssize_t length = readlink(path.c_str(), target, sizeof target);
        return "link to " + std::string(target, length > 0 ? static_cast<size_t>(length) : 0);
    }
    if (S_ISREG(info.st_mode)) {
        return "file " + std::to_string(info.st_mode & 0777) + " " + readFile(path);
    }
    return S_ISFIFO(info.st_mode) ? "fifo" : S_ISDIR(info.st_mode) ? "directory" : "other";
}

struct BinaryCase {
    const char* why;
    std::function<void(const std::string& path)> make;
    std::string reason;
};

const BinaryCase kBinaryCases[] = {
    {"cut off in the middle", [](const std::string& p) { writeFile(p, fixture("truncated.json")); },
     "not a complete JSON object"},
    {"a key without a value", [](const std::string& p) { writeFile(p, "{\"fps\": 120, \"a\":}"); },
     "not a complete JSON object"},
    // Before SDL starts: a FIFO blocked start-up for ever, a link to
    // /dev/zero ran out of memory.
    {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
     "not a regular file"},
    {"a link to /dev/zero",
     [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); },
     "not a regular file"},
    {"a directory", [](const std::string& p) { makeDirs(p + "/inside"); }, "not a regular file"},
    {"larger than 16 MiB",
     [](const std::string& p) { writeFile(p, "{\"fps\": 120" + std::string(16 << 20, ' ') + "}"); },
     "larger than 16 MiB"},
};

TEST(LauncherBinary, UnusableSettingsEntriesAreReportedAndLeftAlone)
{
    for (const BinaryCase& c : kBinaryCases) {
        SCOPED_TRACE(c.why);
        TempDir root;
        const std::string settingsPath = root.path + "/private/launcher.json";
        makeDirs(root.path + "/private");
        c.make(settingsPath);
        const std::string before = describeEntry(settingsPath);
        const std::string errPath = root.path + "/stderr.txt";

        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, STDERR_FILENO);
            setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
            setenv("SDL_AUDIO_DRIVER", "dummy", 1);
            execl(LAUNCHER_BINARY, LAUNCHER_BINARY, root.path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!catchesSigterm(pid) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const bool started = catchesSigterm(pid);
        EXPECT_TRUE(started) << "the launcher never started SDL";
        kill(pid, started ? SIGTERM : SIGKILL);

        EXPECT_EQ(waitWithLimit(pid, std::chrono::seconds(30)), 1);
        const std::string err = readFile(errPath);
        EXPECT_NE(err.find("launcher: cannot read " + settingsPath + ": " + c.reason +
                           "\nlauncher: cannot write " + settingsPath + "\n"),
                  std::string::npos)
            << err;
        EXPECT_EQ(describeEntry(settingsPath), before);
        EXPECT_EQ(describeEntry(settingsPath + ".tmp"), "nothing");
    }
}

} // namespace
