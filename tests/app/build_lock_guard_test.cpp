// A built game is not started while any process holds the game folder's
// build lock: another launcher's build may be rewriting the runner. Every
// way of starting the game passes the same guard, and the launcher stays
// open and says why.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "app/actions.h"
#include "core/launcher.h"
#include "offscreen_launcher.h"
#include "tasks/build.h"

namespace {

// What stands at private/build.lock.
enum class LockFile { none, unlocked, heldElsewhere, symlink };

const char* lockFileName(LockFile lock)
{
    switch (lock) {
    case LockFile::none:
        return "no lock file";
    case LockFile::unlocked:
        return "an unlocked lock file";
    case LockFile::heldElsewhere:
        return "a lock held by another process";
    case LockFile::symlink:
        return "a link at the lock's path";
    }
    return "?";
}

// The ways a player starts the game.
enum class Start { f5, ctrlEnter, startRow, primaryButton };

const char* startName(Start start)
{
    switch (start) {
    case Start::f5:
        return "F5";
    case Start::ctrlEnter:
        return "Ctrl+Enter";
    case Start::startRow:
        return "the Start Game row";
    case Start::primaryButton:
        return "PLAY";
    }
    return "?";
}

struct LockCase {
    LockFile lock;
    bool starts;       // the launcher ends to start the game
    bool saysOnStderr; // one "launcher: " line names the lock file
};

const LockCase kLockCases[] = {
    {LockFile::none, true, false},
    {LockFile::unlocked, true, false},
    {LockFile::heldElsewhere, false, false},
    // The lock cannot be tested: the game starts as it always has.
    {LockFile::symlink, true, true},
};

// Holds an exclusive lock on `path` through a descriptor of its own: to
// flock, a lock on another open file is another holder, whichever process
// has it.
struct HeldLock {
    int fd = -1;
    explicit HeldLock(const std::string& path)
    {
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    }
    ~HeldLock()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
};

int startBy(OffscreenLauncher& app, Start start)
{
    Launcher& l = app.launcher;
    switch (start) {
    case Start::f5:
        app.pushKey(SDLK_F5);
        app.frames(1);
        return app.session.loop.exitCode;
    case Start::ctrlEnter:
        app.pushKey(SDLK_RETURN, SDL_KMOD_LCTRL);
        app.frames(1);
        return app.session.loop.exitCode;
    case Start::startRow:
        return activateRow(l, startGame);
    case Start::primaryButton:
        return primaryButton(l);
    }
    return -1;
}

TEST(BuildLockGuard, NoWayOfStartingTheGameStartsItWhileABuildHoldsTheLock)
{
    for (const LockCase& c : kLockCases) {
        for (Start start : {Start::f5, Start::ctrlEnter, Start::startRow, Start::primaryButton}) {
            const std::string where =
                std::string(startName(start)) + " with " + lockFileName(c.lock);
            SCOPED_TRACE(where);
            TempDir root;
            markGameBuilt(root.path);
            makeDirs(root.path + "/private");
            const std::string lockPath = buildLockPath(root.path);
            std::unique_ptr<HeldLock> held;
            if (c.lock == LockFile::unlocked) {
                writeFile(lockPath, "");
            } else if (c.lock == LockFile::heldElsewhere) {
                held = std::make_unique<HeldLock>(lockPath);
            } else if (c.lock == LockFile::symlink) {
                writeFile(root.path + "/elsewhere", "");
                ASSERT_EQ(symlink((root.path + "/elsewhere").c_str(), lockPath.c_str()), 0);
            }
            OffscreenLauncher app;
            ASSERT_TRUE(app.start(root.path));
            app.frames(1);
            app.launcher.statusMessage = {};

            testing::internal::CaptureStderr();
            const int exitCode = startBy(app, start);
            const std::string stderrText = testing::internal::GetCapturedStderr();

            EXPECT_EQ(exitCode, c.starts ? kStartGame : kKeepRunning);
            if (!c.starts) {
                EXPECT_EQ(app.launcher.statusMessage, words(said(MessageId::buildRunsElsewhere)));
                // The launcher goes on: the next frame still runs the loop.
                app.frames(1);
                EXPECT_EQ(app.session.loop.exitCode, kKeepRunning);
            }
            if (c.saysOnStderr) {
                EXPECT_EQ(stderrText.rfind("launcher: ", 0), 0u) << stderrText;
                EXPECT_NE(stderrText.find(lockPath), std::string::npos) << stderrText;
                EXPECT_EQ(std::count(stderrText.begin(), stderrText.end(), '\n'), 1) << stderrText;
            } else {
                EXPECT_EQ(stderrText, "");
            }
            // Once the other build is over, the same press starts the game.
            if (c.lock == LockFile::heldElsewhere) {
                held.reset();
                app.launcher.statusMessage = {};
                EXPECT_EQ(startBy(app, start), kStartGame);
            }
        }
    }
}

TEST(BuildLockGuard, PlayLooksUnavailableWhileAnotherBuildHoldsTheLock)
{
    TempDir root;
    markGameBuilt(root.path);
    makeDirs(root.path + "/private");
    auto held = std::make_unique<HeldLock>(buildLockPath(root.path));
    OffscreenLauncher app;
    ASSERT_TRUE(app.start(root.path));
    // The frames look at the lock off the frame, about once a second.
    const auto refusalBecomes = [&](StartRefusal expected) {
        return waitUntil([&] {
            app.frames(1);
            return startRefusal(app.launcher) == expected;
        });
    };
    EXPECT_TRUE(refusalBecomes(StartRefusal::buildElsewhere));
    EXPECT_EQ(refusalWords(StartRefusal::buildElsewhere),
              words(said(MessageId::buildRunsElsewhere)));
    held.reset();
    EXPECT_TRUE(refusalBecomes(StartRefusal::none)) << "the other build is over";
}

} // namespace
