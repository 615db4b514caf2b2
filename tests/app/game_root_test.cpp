// The game root as the command line gives it, and the scripts run under a
// root whose name a program could take for an option.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "app/selection.h"
#include "app/startup.h"
#include "core/launcher.h"
#include "offscreen_launcher.h"
#include "task_helpers.h"
#include "tasks/build.h"
#include "tasks/update.h"

namespace {

// Ties one command line to the root expected from it. The test adds the program name in front and
// the closing null behind, so an empty list means that no root was given.
struct RootCase {
    std::vector<const char*> args; // after the program name
    std::string root;
};

// A leading dash gets "./" put in front, so "-dash" becomes "./-dash". A dash further in, as in
// "game-1", or a path already starting with "./" or "/" passes unchanged, and a second argument is
// ignored.
const RootCase kRoots[] = {
    {{}, "."},
    {{""}, "."}, // not "/": every path would become absolute
    {{"-dash"}, "./-dash"},
    {{"--"}, "./--"},
    {{"-"}, "./-"},
    {{"game"}, "game"},
    {{"./-dash"}, "./-dash"},
    {{"/opt/game", "ignored"}, "/opt/game"},
    {{"game-1"}, "game-1"},
};

TEST(GameRoot, FromTheCommandLine)
{
    for (const RootCase& c : kRoots) {
        std::vector<char*> argv{const_cast<char*>("launcher")};
        for (const char* arg : c.args) {
            argv.push_back(const_cast<char*>(arg));
        }
        // The null closes the array as it does for main, and the count passed below leaves it out:
        // with "game" the vector holds three entries and argc is 2.
        argv.push_back(nullptr);
        EXPECT_EQ(gameRootFromArgs(static_cast<int>(argv.size()) - 1, argv.data()), c.root)
            << (c.args.empty() ? "(none)" : c.args[0]);
    }
}

// Runs in a scratch working directory holding the game root "-dash".
struct DashRoot {
    // Members are initialised in this order, so the old working directory is recorded before the
    // constructor's body changes it.
    TempDir base;
    std::string root = base.path + "/-dash";
    char* previous = SDL_GetCurrentDirectory();
    DashRoot()
    {
        makeDirs(root);
        EXPECT_EQ(chdir(base.path.c_str()), 0);
    }
    // This body runs before the members are destroyed, so the process has left the scratch
    // directory by the time base goes.
    ~DashRoot()
    {
        EXPECT_EQ(chdir(previous), 0);
        SDL_free(previous);
    }
};

TEST(GameRoot, ARootNamedLikeAnOptionRunsTheBuildAndUpdateScripts)
{
    DashRoot dash;
    installFixture("record_args.sh", dash.root + "/build_game.sh");
    writeFile(dash.root + "/VERSION", "1.0.0\n");
    installFixture("python3", dash.root + "/private/venv/bin/python3");
    // The script prints a version above the 1.0.0 in VERSION, which is what makes the check at the
    // end offer 2.0.0.
    writeScript(dash.root + "/tools/update.py", "echo 2.0.0");

    char program[] = "launcher";
    char rootArg[] = "-dash";
    char* argv[] = {program, rootArg, nullptr};
    Launcher launcher;
    // The root becomes the relative "./-dash", which resolves only because DashRoot moved into its
    // parent. The files are read back through the absolute dash.root.
    launcher.gameRoot = gameRootFromArgs(2, argv);
    launcher.hasVersionFile = true;
    launcher.isoPath = "disc.iso";

    showTaskReport(launcher, startBuildNow(launcher));
    ASSERT_NE(launcher.build.process, nullptr);
    TaskReport end;
    ASSERT_TRUE(runBuildToEnd(launcher, 10000, &end));
    showTaskReport(launcher, end);
    EXPECT_EQ(launcher.statusMessage, "Build complete. Choose Play (or press F5) to start");
    EXPECT_EQ(readFields(dash.root + "/args.out"),
              (std::vector<std::string>{"./-dash/build_game.sh", "1", "disc.iso"}));

    showTaskReport(launcher, startUpdate(launcher.update, updateScene(launcher), false));
    ASSERT_NE(launcher.update.process, nullptr);
    ASSERT_TRUE(runUpdateToEnd(launcher));
    EXPECT_EQ(launcher.update.updateMessage, "Version 2.0.0 is available. Choose Install");
}

} // namespace
