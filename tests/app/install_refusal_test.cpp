// After an update is installed, the game on disk is the old release's
// build and the running launcher the old release's program: the player is
// told to reopen and rebuild, and until the launcher is started again no
// way of starting the game starts it. Each refuses with the install's own
// sentence, PLAY and Launch look unavailable, and the launcher stays open.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "app/actions.h"
#include "app/selection.h"
#include "task_helpers.h"
#include "tasks/update.h"
#include "ui/paint.h"
#include "ui_test_helpers.h"

namespace {

// The update script: a check finds 1.1.0 and an install installs it, as
// the protocol's last line says.
constexpr const char* kUpdateScript = "case \"$1\" in\n"
                                      "check) echo 1.1.0 ;;\n"
                                      "install) echo 'Installing 1.1.0'; echo 1.1.0 ;;\n"
                                      "esac\n";
constexpr const char* kInstalled = "Updated to 1.1.0; reopen to rebuild before starting";

// The ways a player starts the game.
enum class Start { f5, ctrlEnter, padStart, startRow, playClick };

struct StartCase {
    const char* what;
    Start start;
};

const StartCase kStarts[] = {
    {"F5", Start::f5},
    {"Ctrl+Enter", Start::ctrlEnter},
    {"the controller's Start", Start::padStart},
    {"the Start Game row", Start::startRow},
    {"a click on PLAY", Start::playClick},
};

// Starts the game the way `start` says, through the frame loop where the
// player's input goes through it; the exit code the launcher ends with (or
// kKeepRunning).
int startBy(OffscreenLauncher& app, Start start)
{
    Launcher& l = app.launcher;
    switch (start) {
    case Start::f5:
        app.pushKey(SDLK_F5);
        break;
    case Start::ctrlEnter:
        app.pushKey(SDLK_RETURN, SDL_KMOD_LCTRL);
        break;
    case Start::padStart: {
        SDL_Event event;
        SDL_zero(event);
        event.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
        event.gbutton.button = SDL_GAMEPAD_BUTTON_START;
        event.gbutton.down = true;
        SDL_PushEvent(&event);
        break;
    }
    case Start::startRow:
        return activateRow(l, startGame);
    case Start::playClick: {
        const SDL_FRect& play = l.hits.primaryRect;
        app.pushClick(play.x + play.w / 2, play.y + play.h / 2);
        break;
    }
    }
    app.frames(1);
    return app.session.loop.exitCode;
}

std::vector<std::string>& heardTexts()
{
    static std::vector<std::string> heard;
    return heard;
}

void hearText(float, float, std::string_view text, float)
{
    heardTexts().emplace_back(text);
}

// Whether a painted frame draws `text`, at any place and scale.
bool frameSays(OffscreenLauncher& app, const std::string& text)
{
    heardTexts().clear();
    setTextObserver(hearText);
    Frame frame = readFrame(app);
    setTextObserver(nullptr);
    return std::find(heardTexts().begin(), heardTexts().end(), text) != heardTexts().end();
}

// Runs frames until the update child has ended.
bool updateEnds(OffscreenLauncher& app)
{
    return waitUntil([&] {
        app.frames(1);
        return app.launcher.update.process == nullptr;
    });
}

// Starts the launcher on `release` and runs frames until a check has found
// the newer release (the start-up's own check, else a Release Check).
bool startAndFindTheRelease(OffscreenLauncher& app, const ReleaseRoot& release)
{
    if (!app.start(release.root.path) || !updateEnds(app)) {
        return false;
    }
    if (app.launcher.update.latestVersion.empty()) {
        showTaskReport(app.launcher, startUpdateFor(app.launcher, false));
    }
    return updateEnds(app) && app.launcher.update.latestVersion == "1.1.0";
}

TEST(InstallRefusal, AfterAnInstallNoWayOfStartingTheGameStartsIt)
{
    const Pixel inactive = blendOver(kSidebarBase, kTextBright, 16);
    ReleaseRoot release(kUpdateScript);
    markGameBuilt(release.root.path);
    OffscreenLauncher app;
    ASSERT_TRUE(startAndFindTheRelease(app, release));
    Launcher& launcher = app.launcher;
    EXPECT_EQ(startRefusal(launcher), StartRefusal::none) << "a found release refuses nothing";
    {
        Frame ready = readFrame(app);
        EXPECT_TRUE(pixelIs(ready.get(), 12, 336, px(kAccent), 2)) << "PLAY is ready";
    }
    EXPECT_TRUE(frameSays(app, "Ready to Fight"));

    showTaskReport(launcher, startUpdateFor(launcher, false)); // Release Check: Install
    ASSERT_TRUE(launcher.update.installing);
    ASSERT_TRUE(updateEnds(app));
    EXPECT_EQ(launcher.statusMessage, kInstalled);
    EXPECT_EQ(startRefusal(launcher), StartRefusal::reopenAfterInstall);
    {
        Frame refused = readFrame(app);
        EXPECT_TRUE(pixelIs(refused.get(), 12, 336, inactive)) << "PLAY reads as unavailable";
    }
    // The header and the banner no longer call the old build ready.
    EXPECT_TRUE(frameSays(app, "Reopen needed"));
    EXPECT_TRUE(frameSays(app, "Reopen Required"));
    EXPECT_FALSE(frameSays(app, "Ready to play"));
    EXPECT_FALSE(frameSays(app, "Ready to Fight"));

    for (const StartCase& c : kStarts) {
        SCOPED_TRACE(c.what);
        launcher.tab = kGameTab;
        launcher.list.focus = kStartGamePos;
        launcher.contentFocus = true;
        app.frames(1);
        launcher.statusMessage = {};
        EXPECT_EQ(startBy(app, c.start), kKeepRunning);
        EXPECT_EQ(launcher.statusMessage, kInstalled);
        app.frames(1);
        EXPECT_EQ(app.session.loop.exitCode, kKeepRunning) << "the launcher stays open";
    }
    app.pushQuit();
    app.frames(1);
    EXPECT_EQ(app.finish(), kQuit) << "it ends as a quit, never as a game start";
}

// An install that had nothing to install changed nothing on disk: the game
// starts as before.
TEST(InstallRefusal, AnInstallThatFoundNothingStillStartsTheGame)
{
    ReleaseRoot release("case \"$1\" in check) echo 1.1.0 ;; esac\n");
    markGameBuilt(release.root.path);
    OffscreenLauncher app;
    ASSERT_TRUE(startAndFindTheRelease(app, release));
    Launcher& launcher = app.launcher;
    showTaskReport(launcher, startUpdateFor(launcher, false));
    ASSERT_TRUE(updateEnds(app));
    EXPECT_EQ(launcher.statusMessage, "You have the latest version");
    EXPECT_EQ(startRefusal(launcher), StartRefusal::none);
    EXPECT_EQ(startBy(app, Start::f5), kStartGame);
}

} // namespace
