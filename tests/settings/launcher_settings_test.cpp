// The settings file through the launcher's own start-up and shutdown: a
// file that does not scan is never overwritten and stops the game start,
// and the real executable reports it on standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "settings/settings_file.h"
#include "test_support.h"

namespace {

std::string fixture(const std::string& name)
{
    return readFile(std::string(LAUNCHER_FIXTURES_DIR) + "/settings/" + name);
}

struct GameRoot {
    TempDir dir;
    // Built from dir, so it must stay declared after it.
    std::string settingsPath = dir.path + "/private/launcher.json";
    explicit GameRoot(const std::string& settingsText)
    {
        markGameBuilt(dir.path);
        writeFile(settingsPath, settingsText);
    }
};

TEST(LauncherSettings, UnscannableFileStopsTheGameStart)
{
    const std::string original = fixture("truncated.json");
    GameRoot root(original);
    OffscreenLauncher app;
    ASSERT_TRUE(app.start(root.dir.path));
    ASSERT_TRUE(app.launcher.gameBuilt);
    app.frames(1);
    app.pushKey(SDLK_F5);
    app.frames(2);
    // The requested exit code is still 0 here. finish() then returns 1, so the change comes from
    // the failed save at shutdown and not from the key press.
    ASSERT_EQ(app.session.loop.exitCode, 0) << "F5 asks for the game";

    // Capturing starts just before shutdown, so the whole captured text can be compared with the
    // one expected line.
    testing::internal::CaptureStderr();
    const int status = app.finish();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "launcher: cannot write " + root.settingsPath + "\n");
    EXPECT_EQ(readFile(root.settingsPath), original);
    EXPECT_FALSE(fileExists(root.settingsPath + ".tmp"));
}

TEST(LauncherSettings, QuitKeepsUnknownKeysAndTheStoredAspect)
{
    GameRoot root("{\n  \"extra\": [1, \"a,b\"],\n  \"screen\": \"3440:1440\"\n}\n");
    OffscreenLauncher app;
    ASSERT_TRUE(app.start(root.dir.path));
    // The stored "3440:1440" is shown as choice 3, yet the checks below want the original text
    // back in the file, not one derived from the choice.
    EXPECT_EQ(app.launcher.choices[aspectRatio], 3);
    app.frames(1);
    app.pushQuit();
    app.frames(2);
    EXPECT_EQ(app.finish(), 1);
    const std::string saved = readFile(root.settingsPath);
    // rfind with position 0 can only match at the start, so this is a prefix test. The comma after
    // the screen value shows that further keys are written behind the existing ones.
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
    // The one-line input comes out with one key per line, in its old order, with the unknown key
    // kept.
    EXPECT_EQ(readFile(root.settingsPath).rfind("{\n  \"fps\": 120,\n  \"extra\": true,\n", 0), 0u);
}

// Whether `pid` has a handler for SIGTERM yet; SDL installs one when it
// starts, and from then on SIGTERM arrives as a quit event.
bool catchesSigterm(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            // The 7 skips "SigCgt:", and strtoull skips the white space after it before reading
            // the hexadecimal mask.
            const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
            // Signal n is bit n - 1 of the mask. SIGTERM is 15 on Linux, so the bit tested is 1 <<
            // 14 = 0x4000.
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
    // With WNOHANG, 0 means the child is still running. Its pid, or -1 on an error, ends the loop.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            // Blocks until the killed child is reaped, so no zombie stays behind.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A child ended by a signal gives -1, so it cannot be mistaken for one that exited with status
    // 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LauncherBinary, UnscannableFileIsReportedAndLeftAlone)
{
    const std::string original = fixture("truncated.json");
    GameRoot root(original);
    const std::string errPath = root.dir.path + "/stderr.txt";

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child must never return into the test runner. Either execl replaces it, or _exit ends it
    // with 127 without running the exit handlers or flushing the buffers copied from the parent.
    if (pid == 0) {
        const int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The duplicate stays open across execl, so the launcher's standard error goes to the
        // file.
        dup2(fd, STDERR_FILENO);
        setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
        setenv("SDL_AUDIO_DRIVER", "dummy", 1);
        execl(LAUNCHER_BINARY, LAUNCHER_BINARY, root.dir.path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Before a handler is installed SIGTERM would simply kill the process, and the wait below
    // would give -1 instead of 1. The state is polled every 10 ms for up to 30 seconds.
    while (!catchesSigterm(pid) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(catchesSigterm(pid)) << "the launcher never started SDL";
    kill(pid, SIGTERM);

    EXPECT_EQ(waitWithLimit(pid, std::chrono::seconds(30)), 1);
    // Searches for the line instead of comparing the whole file, so other output on standard error
    // does not fail the test.
    EXPECT_NE(readFile(errPath).find("launcher: cannot write " + root.settingsPath + "\n"),
              std::string::npos)
        << readFile(errPath);
    EXPECT_EQ(readFile(root.settingsPath), original);
    EXPECT_FALSE(fileExists(root.settingsPath + ".tmp"));
}

} // namespace
