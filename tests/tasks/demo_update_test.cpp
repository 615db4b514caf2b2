// The demo game root's update script, read by the update task as a port's
// own would be: its progress must never be taken for a version.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/launcher.h"
#include "task_helpers.h"
#include "tasks/update.h"
#include "test_support.h"

namespace {

// A game root holding the demo's update script and the given VERSION.
struct DemoRoot {
    TempDir root;
    explicit DemoRoot(const std::string& version)
    {
        makeDirs(root.path + "/tools");
        std::filesystem::copy_file(std::string(LAUNCHER_SOURCE_DIR) + "/demo/tools/update.py",
                                   root.path + "/tools/update.py");
        writeFile(root.path + "/VERSION", version + "\n");
    }
};

// Runs the next check or install to its end; the update's last word.
Message runUpdate(Launcher& launcher)
{
    (void)startUpdate(launcher.update, updateScene(launcher), false);
    EXPECT_NE(launcher.update.process, nullptr);
    EXPECT_TRUE(runUpdateToEnd(launcher, 20000));
    return launcher.update.updateMessage;
}

TEST(DemoUpdate, ACurrentInstallHasTheLatestVersion)
{
    // Installed as new as the demo's latest release, or newer.
    for (const char* version : {"1.1.0", "1.10.0"}) {
        DemoRoot demo(version);
        Launcher launcher;
        launcher.gameRoot = demo.root.path;
        launcher.hasVersionFile = true;
        EXPECT_EQ(runUpdate(launcher), said(MessageId::latestVersion)) << version;
        EXPECT_EQ(launcher.update.latestVersion, "") << version;
    }
}

TEST(DemoUpdate, AnOlderInstallIsOfferedTheReleaseAndInstallsIt)
{
    DemoRoot demo("1.0.0");
    Launcher launcher;
    launcher.gameRoot = demo.root.path;
    launcher.hasVersionFile = true;
    EXPECT_EQ(runUpdate(launcher),
              said(MessageId::versionAvailable, {textArg("version", "1.1.0")}));
    EXPECT_EQ(runUpdate(launcher), said(MessageId::updated, {textArg("version", "1.1.0")}));
    EXPECT_EQ(readFile(demo.root.path + "/VERSION"), "1.1.0\n");
    // Installed, the next check finds nothing newer.
    EXPECT_EQ(runUpdate(launcher), said(MessageId::latestVersion));
}

} // namespace
