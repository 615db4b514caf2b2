// The update task: the script's output protocol, the silent start-up
// check, the guards against a build, and output far larger than a pipe.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>

#include "core/launcher.h"
#include "core/util.h"
#include "task_helpers.h"
#include "tasks/build.h"
#include "tasks/process.h"
#include "tasks/update.h"
#include "test_support.h"

namespace {

struct ProtocolCase {
    const char* name;
    std::string known; // latestVersion before: non-empty means install
    bool atStartup;
    std::string body;
    std::string message; // updateMessage at the end
    std::string status;  // what the end says (kBefore: nothing, the line stays)
    std::string latest;  // latestVersion at the end
};

const std::string kBefore = "earlier message";
const std::string kLatest = "You have the latest version";
const std::string kLongReason = "error: " + repeat("ü", 40);

const ProtocolCase kProtocol[] = {
    {"check finds a version", "", false, "echo looking\necho 1.4.0",
     "Version 1.4.0 is available. Choose Install", "Version 1.4.0 is available. Choose Install",
     "1.4.0"},
    {"check prints only blank lines", "", false, "printf '\\n   \\n\\r\\n'", kLatest, kLatest, ""},
    {"check prints nothing", "", false, "exit 0", kLatest, kLatest, ""},
    {"install names the release", "1.4.0", false, "echo fetching\necho 1.4.0",
     "Updated to 1.4.0; reopen to rebuild before starting",
     "Updated to 1.4.0; reopen to rebuild before starting", ""},
    {"install prints nothing", "1.4.0", false, "exit 0", kLatest, kLatest, ""},
    // Kept whole: the footer shortens the long word in its middle.
    {"failure with a long reason", "", false, "echo '" + kLongReason + "'\nexit 2", kLongReason,
     kLongReason, ""},
    {"failed install keeps the version", "1.4.0", false, "echo 'network down'\nexit 1",
     "network down", "network down", "1.4.0"},
    {"failure without output", "", false, "exit 5", "Update failed (exit 5)",
     "Update failed (exit 5)", ""},
    {"killed by a signal", "1.4.0", false, "kill -9 $$", "Update failed (exit -9)",
     "Update failed (exit -9)", "1.4.0"},
    {"CR LF line ends", "", false, "printf 'one\\r\\n2.0.0\\r\\n'",
     "Version 2.0.0 is available. Choose Install", "Version 2.0.0 is available. Choose Install",
     "2.0.0"},
    {"carriage return inside the line stays", "", false, "printf 'a\\rb  \\n\\n'",
     "Version a\rb is available. Choose Install", "Version a\rb is available. Choose Install",
     "a\rb"},
    {"several lines, the last counts", "", false, "echo Checking\necho 'Found 3 assets'\necho 3.1",
     "Version 3.1 is available. Choose Install", "Version 3.1 is available. Choose Install", "3.1"},
    {"start-up check finds a version", "", true, "echo 1.5",
     "Version 1.5 is available. Choose Install", kBefore, "1.5"},
    {"start-up check finds none", "", true, "exit 0", kLatest, kBefore, ""},
    {"start-up check fails silently", "", true, "echo boom\nexit 1", "", kBefore, ""},
};

TEST(UpdateProtocol, LastLineAndExitStatusDecideTheResult)
{
    for (const ProtocolCase& c : kProtocol) {
        SCOPED_TRACE(c.name);
        ReleaseRoot release(c.body);
        Launcher launcher = release.launcher();
        launcher.latestVersion = c.known;
        const bool install = !c.known.empty();

        const TaskReport start = startUpdate(launcher, c.atStartup);
        ASSERT_NE(launcher.updateProcess, nullptr);
        EXPECT_EQ(launcher.updateInstalling, install);
        EXPECT_EQ(launcher.updateAtStartup, c.atStartup);
        EXPECT_EQ(launcher.progressLine, install ? "Downloading update " + c.known + "..." : "");
        const std::string started = c.atStartup ? ""
                                    : install   ? "Downloading " + c.known
                                                : "Checking for updates";
        EXPECT_EQ(launcher.updateMessage, started);
        EXPECT_EQ(start.news, c.atStartup ? TaskNews::none : TaskNews::says);
        EXPECT_EQ(start.text, started);

        TaskReport end;
        ASSERT_TRUE(runUpdateToEnd(launcher, 10000, &end));
        EXPECT_EQ(release.interpreterArgs(),
                  (std::vector<std::string>{release.root.path + "/tools/update.py",
                                            install ? "install" : "check"}));
        EXPECT_EQ(launcher.updateMessage, c.message);
        const bool says = c.status != kBefore;
        EXPECT_EQ(end.news, says ? TaskNews::says : TaskNews::none);
        EXPECT_EQ(end.text, says ? c.status : "");
        EXPECT_EQ(launcher.latestVersion, c.latest);
        EXPECT_FALSE(launcher.updateInstalling);
        EXPECT_EQ(launcher.progressLine, "");
        EXPECT_TRUE(launcher.updateOutput.empty());
    }
}

TEST(UpdateProtocol, ACheckedVersionMakesTheNextActivationAnInstall)
{
    ReleaseRoot release("if [ \"$1\" = check ]; then echo 2.0; else echo installed 2.0; fi");
    Launcher launcher = release.launcher();
    EXPECT_EQ(startUpdate(launcher, false).text, "Checking for updates");
    ASSERT_TRUE(runUpdateToEnd(launcher));
    EXPECT_EQ(launcher.latestVersion, "2.0");
    EXPECT_EQ(startUpdate(launcher, false).text, "Downloading 2.0");
    EXPECT_TRUE(launcher.updateInstalling);
    TaskReport end;
    ASSERT_TRUE(runUpdateToEnd(launcher, 10000, &end));
    EXPECT_EQ(end.text, "Updated to installed 2.0; reopen to rebuild before starting");
    EXPECT_EQ(launcher.latestVersion, "");
}

TEST(UpdateStart, AStartWhileOneRunsDoesNothing)
{
    ReleaseRoot release("echo $$ >\"$(dirname \"$0\")/pid\"\nexec sleep 60");
    Launcher launcher = release.launcher();
    EXPECT_EQ(startUpdate(launcher, false).news, TaskNews::says);
    SDL_Process* running = launcher.updateProcess;
    ASSERT_NE(running, nullptr);
    launcher.latestVersion = "9.9";
    const TaskReport again = startUpdate(launcher, false);
    EXPECT_EQ(launcher.updateProcess, running);
    EXPECT_FALSE(launcher.updateInstalling);
    EXPECT_EQ(again.news, TaskNews::none); // the status line stays as it was
    EXPECT_EQ(again.text, "");

    // The shutdown's forced kill: reaped, released and forgotten.
    const int pid = waitForPidFile(release.root.path + "/tools/pid");
    ASSERT_GT(pid, 0);
    stopUpdate(launcher);
    EXPECT_EQ(launcher.updateProcess, nullptr);
    EXPECT_EQ(processEntry(pid).state, '\0');
    stopUpdate(launcher); // nothing left to stop
}

TEST(UpdateStart, ASourceCheckoutOffersNoUpdates)
{
    Launcher launcher;
    launcher.gameRoot = "/nonexistent";
    EXPECT_EQ(startUpdate(launcher, true).news, TaskNews::none);
    const TaskReport said = startUpdate(launcher, false);
    EXPECT_EQ(launcher.updateProcess, nullptr);
    EXPECT_EQ(said.news, TaskNews::says);
    EXPECT_EQ(said.text, "Updates are for the release ZIP; this is a source checkout");
    EXPECT_EQ(launcher.updateMessage, "");
}

// Replaces PATH for the launcher and for SDL's copy of the environment.
struct PathOverride {
    std::string saved;
    explicit PathOverride(const std::string& path)
    {
        const char* old = SDL_getenv("PATH");
        saved = old ? old : "";
        SDL_setenv_unsafe("PATH", path.c_str(), 1);
    }
    ~PathOverride()
    {
        SDL_setenv_unsafe("PATH", saved.c_str(), 1);
    }
};

TEST(UpdateStart, NoInterpreterAnywhereSaysSo)
{
    TempDir root;
    writeFile(root.path + "/VERSION", "1\n");
    writeScript(root.path + "/tools/update.py", "echo 1");
    makeDirs(root.path + "/empty-bin");
    PathOverride path(root.path + "/empty-bin");
    Launcher launcher;
    launcher.gameRoot = root.path;
    launcher.hasVersionFile = true;

    EXPECT_EQ(startUpdate(launcher, true).news, TaskNews::none);
    EXPECT_EQ(launcher.updateProcess, nullptr);
    EXPECT_EQ(launcher.updateMessage, "");

    launcher.latestVersion = "2.0";
    const TaskReport said = startUpdate(launcher, false);
    EXPECT_EQ(launcher.updateProcess, nullptr);
    EXPECT_FALSE(launcher.updateInstalling);
    EXPECT_EQ(launcher.progressLine, "");
    // Said before anything is started, in words that say what to do.
    EXPECT_EQ(launcher.updateMessage, kNoPythonMessage);
    EXPECT_EQ(said.news, TaskNews::says);
    EXPECT_EQ(said.text, launcher.updateMessage);
    EXPECT_EQ(launcher.latestVersion, "2.0");
}

// A missing update script is named before anything starts; a start-up
// check says nothing of it.
TEST(UpdateStart, AMissingUpdateScriptIsNamedAndNothingStarts)
{
    ReleaseRoot release("echo 9.9");
    std::remove((release.root.path + "/tools/update.py").c_str());
    Launcher launcher = release.launcher();
    EXPECT_EQ(startUpdate(launcher, true).news, TaskNews::none);
    EXPECT_EQ(launcher.updateMessage, "");
    const TaskReport said = startUpdate(launcher, false);
    EXPECT_EQ(launcher.updateProcess, nullptr);
    EXPECT_EQ(said.text, "tools/update.py is missing from the game folder");
    EXPECT_EQ(launcher.updateMessage, said.text);
    EXPECT_TRUE(release.interpreterArgs().empty()) << "the interpreter never ran";
}

TEST(UpdateStart, WithoutAPrivateInterpreterPython3IsFoundOnThePath)
{
    TempDir root;
    writeFile(root.path + "/VERSION", "1\n");
    writeFile(root.path + "/tools/update.py",
              "import sys\nprint('verb', sys.argv[1])\nprint('4.2.0')\n");
    Launcher launcher;
    launcher.gameRoot = root.path;
    launcher.hasVersionFile = true;
    EXPECT_EQ(startUpdate(launcher, false).text, "Checking for updates");
    ASSERT_NE(launcher.updateProcess, nullptr) << launcher.updateMessage;
    ASSERT_TRUE(runUpdateToEnd(launcher));
    EXPECT_EQ(launcher.latestVersion, "4.2.0");
}

TEST(UpdateStart, InstallWaitsForTheBuildButACheckRunsBesideIt)
{
    ReleaseRoot release("echo 5.0");
    writeScript(release.root.path + "/build_game.sh", "exec sleep 60");
    Launcher launcher = release.launcher();
    launcher.isoPath = "disc.iso";
    EXPECT_EQ(startBuildNow(launcher).news, TaskNews::started);
    ASSERT_NE(launcher.buildProcess, nullptr);
    launcher.progressLine = "BUILDING 00:03 compiling";

    launcher.latestVersion = "5.0";
    const TaskReport said = startUpdate(launcher, false);
    EXPECT_EQ(launcher.updateProcess, nullptr);
    EXPECT_EQ(said.news, TaskNews::says);
    EXPECT_EQ(said.text, "Wait for the build to finish");
    EXPECT_EQ(launcher.updateMessage, "");

    launcher.latestVersion.clear();
    EXPECT_EQ(startUpdate(launcher, false).text, "Checking for updates");
    ASSERT_NE(launcher.updateProcess, nullptr);
    EXPECT_FALSE(launcher.updateInstalling);
    ASSERT_TRUE(runUpdateToEnd(launcher));
    EXPECT_EQ(launcher.latestVersion, "5.0");
    EXPECT_EQ(launcher.progressLine, "BUILDING 00:03 compiling");
    EXPECT_EQ(cancelBuild(launcher).text, "Build cancelled");
    endStoppingBuilds(launcher, 1000); // and released
}

struct LineCase {
    std::string output;
    std::string line;
};

const LineCase kLines[] = {
    {"", ""},           {" \r\n\n ", ""},         {"1.0", "1.0"},
    {"a\nb\n", "b"},    {"a\r\nb \r\n\r\n", "b"}, {"a\n  b\n", "  b"},
    {"x\ry\n", "x\ry"}, {"a\n\tb\t\n", "\tb\t"},
};

TEST(UpdateProtocol, LastNonBlankLine)
{
    for (const LineCase& c : kLines) {
        EXPECT_EQ(lastNonBlankLine(c.output), c.line) << c.output;
    }
}

// Feeds `text` through the bounded tail in pieces of `step` bytes.
std::string throughTail(const std::string& text, size_t step)
{
    std::string tail;
    for (size_t at = 0; at < text.size(); at += step) {
        tail.append(text, at, step);
        trimOutputTail(tail);
        EXPECT_LE(tail.size(), 2 * kOutputTailBytes);
    }
    return tail;
}

TEST(UpdateOutputTail, KeepsTheLastLineWhateverComesBeforeOrAfterIt)
{
    const std::string noise = repeat("progress 12% of something\n", 4000);
    const std::string blanks = repeat(" \r\n", 20000);
    const std::string texts[] = {
        noise + "7.0.1\n",
        noise + "7.0.1" + blanks,
        blanks + "  7.0.2\n",
        noise + blanks + "   ",
        noise + "7.0.3" + repeat(" ", 30000),
        repeat("x", 50000) + "\n" + repeat("v", 5000) + "\r\n",
    };
    for (const std::string& text : texts) {
        for (size_t step : {size_t{1000}, size_t{65536}, size_t{9999}}) {
            EXPECT_EQ(lastNonBlankLine(throughTail(text, step)), lastNonBlankLine(text));
        }
    }
}

TEST(UpdateOutputTail, LongBlankRunsNeverJoinTwoLines)
{
    // More blanks after a line than the tail keeps, then another line: the
    // earlier line must not end up in front of the later one.
    const std::string text = "7.0.1\n" + repeat(" ", 20000) + "8.0.0\n";
    for (size_t step : {size_t{1000}, size_t{65536}}) {
        const std::string line = lastNonBlankLine(throughTail(text, step));
        EXPECT_EQ(line.find("7.0.1"), std::string::npos) << step;
        EXPECT_EQ(line.substr(line.find_first_not_of(' ')), "8.0.0") << step;
    }
}

TEST(UpdateOutputTail, CutNeverLeavesHalfACharacterInFront)
{
    // One long line of two-byte letters: wherever the tail is cut, it
    // starts on a whole letter.
    for (size_t step : {size_t{999}, size_t{4096}, size_t{65535}}) {
        const std::string tail = throughTail(repeat("\xC3\xA9", 30000), step);
        ASSERT_FALSE(tail.empty());
        EXPECT_EQ(static_cast<unsigned char>(tail[0]), 0xC3) << step;
    }
}

TEST(UpdateOutput, AGrandchildHoldingThePipeDoesNotDelayTheResult)
{
    ReleaseRoot release("sleep 30 &\necho $! >\"$(dirname \"$0\")/grandchild\"\necho 6.0");
    Launcher launcher = release.launcher();
    EXPECT_EQ(startUpdate(launcher, false).text, "Checking for updates");
    ASSERT_NE(launcher.updateProcess, nullptr);
    ASSERT_TRUE(runUpdateToEnd(launcher, 20000));
    const int grandchild = std::stoi(readFile(release.root.path + "/tools/grandchild"));
    // The result came while the grandchild still held the pipe open (a
    // read to the pipe's end would have waited until it had exited).
    const char state = processEntry(grandchild).state;
    EXPECT_TRUE(state != '\0' && state != 'Z' && state != 'X') << "state " << state;
    EXPECT_EQ(launcher.latestVersion, "6.0");
    kill(grandchild, SIGKILL);
}

} // namespace
