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

// A row is one run of the script. `message` is compared with the task's own updateMessage and
// `status` with the report handed to the caller; the two differ for start-up checks, which keep
// their result but do not announce it.
struct ProtocolCase {
    const char* name;
    std::string known; // latestVersion before: non-empty means install
    bool atStartup;
    std::string body;
    Message message;    // the update's last word at the end
    Message status;     // what the end says (kBefore: nothing, the line stays)
    std::string latest; // latestVersion at the end
};

// A marker for the table, not a text the task is given. The test turns it into "no news and an
// empty message", so it must differ from every status a row really expects.
const Message kBefore = plainMessage("earlier message");
const Message kLatest = said(MessageId::latestVersion);
const std::string kLongReason = "error: " + repeat("ü", 40);

Message available(const std::string& version)
{
    return said(MessageId::versionAvailable, {textArg("version", version)});
}
// `version` is whatever the install printed on its last line, not the version that was known
// before.
Message updatedTo(const std::string& version)
{
    return said(MessageId::updated, {textArg("version", version)});
}
// The code is text because it can be negative: a script killed by signal 9 is reported as "-9".
Message failedWith(const std::string& code)
{
    return said(MessageId::updateFailedExit, {textArg("code", code)});
}

// A zero exit makes the last non-blank line the version, and no such line means nothing newer. A
// nonzero exit makes that line the reason, or the exit code if there is none. latestVersion is
// emptied by an install that succeeds but kept by one that fails, so "1.4.0" can be tried again.
// For 'a\rb  \n\n' the blank line is skipped and the end spaces go, which leaves "a\rb".
const ProtocolCase kProtocol[] = {
    {"check finds a version", "", false, "echo looking\necho 1.4.0", available("1.4.0"),
     available("1.4.0"), "1.4.0"},
    {"check prints only blank lines", "", false, "printf '\\n   \\n\\r\\n'", kLatest, kLatest, ""},
    {"check prints nothing", "", false, "exit 0", kLatest, kLatest, ""},
    {"install names the release", "1.4.0", false, "echo fetching\necho 1.4.0", updatedTo("1.4.0"),
     updatedTo("1.4.0"), ""},
    {"install prints nothing", "1.4.0", false, "exit 0", kLatest, kLatest, ""},
    // Kept whole: the footer shortens the long word in its middle.
    {"failure with a long reason", "", false, "echo '" + kLongReason + "'\nexit 2",
     said(kLongReason), said(kLongReason), ""},
    {"failed install keeps the version", "1.4.0", false, "echo 'network down'\nexit 1",
     said("network down"), said("network down"), "1.4.0"},
    {"failure without output", "", false, "exit 5", failedWith("5"), failedWith("5"), ""},
    {"killed by a signal", "1.4.0", false, "kill -9 $$", failedWith("-9"), failedWith("-9"),
     "1.4.0"},
    {"CR LF line ends", "", false, "printf 'one\\r\\n2.0.0\\r\\n'", available("2.0.0"),
     available("2.0.0"), "2.0.0"},
    {"carriage return inside the line stays", "", false, "printf 'a\\rb  \\n\\n'",
     available("a\rb"), available("a\rb"), "a\rb"},
    {"several lines, the last counts", "", false, "echo Checking\necho 'Found 3 assets'\necho 3.1",
     available("3.1"), available("3.1"), "3.1"},
    {"start-up check finds a version", "", true, "echo 1.5", available("1.5"), kBefore, "1.5"},
    {"start-up check finds none", "", true, "exit 0", kLatest, kBefore, ""},
    {"start-up check fails silently", "", true, "echo boom\nexit 1", {}, kBefore, ""},
};

// Each row gets a fresh release root with its body as the update script. The state is checked
// twice, right after the start and once the script has ended, because the progress line and the
// installing flag exist only in between.
TEST(UpdateProtocol, LastLineAndExitStatusDecideTheResult)
{
    for (const ProtocolCase& c : kProtocol) {
        SCOPED_TRACE(c.name);
        ReleaseRoot release(c.body);
        UpdateRun task = release.run();
        // Has to be set before the start: a known version is what turns the same call from a check
        // into an install.
        task.update.latestVersion = c.known;
        const bool install = !c.known.empty();

        const TaskReport start = startUpdate(task.update, task.scene, c.atStartup);
        ASSERT_NE(task.update.process, nullptr);
        EXPECT_EQ(task.update.installing, install);
        EXPECT_EQ(task.update.atStartup, c.atStartup);
        EXPECT_EQ(task.update.progressLine,
                  install ? said(MessageId::progressDownloading, {textArg("version", c.known)})
                          : Message{});
        // A start-up check comes first in this choice, since it stays silent whatever it would do;
        // only a start by the player says which of the two is running.
        const Message started =
            c.atStartup ? Message{}
            : install   ? said(MessageId::downloadingUpdate, {textArg("version", c.known)})
                        : said(MessageId::checkingForUpdates);
        EXPECT_EQ(task.update.updateMessage, started);
        EXPECT_EQ(start.news, c.atStartup ? TaskNews::none : TaskNews::says);
        EXPECT_EQ(start.message, started);

        TaskReport end;
        ASSERT_TRUE(runUpdateToEnd(task.update, 10000, &end));
        // The arguments as the interpreter received them: the script's path, then the verb that
        // the known version selected.
        EXPECT_EQ(release.interpreterArgs(),
                  (std::vector<std::string>{release.root.path + "/tools/update.py",
                                            install ? "install" : "check"}));
        EXPECT_EQ(task.update.updateMessage, c.message);
        const bool says = c.status != kBefore;
        EXPECT_EQ(end.news, says ? TaskNews::says : TaskNews::none);
        EXPECT_EQ(end.message, says ? c.status : Message{});
        EXPECT_EQ(task.update.latestVersion, c.latest);
        EXPECT_FALSE(task.update.installing);
        EXPECT_TRUE(isEmpty(task.update.progressLine));
        // Leftover output would otherwise be there when the next run looks for its last line.
        EXPECT_TRUE(task.update.output.empty());
    }
}

// Runs both halves on one task: the check stores "2.0", and that alone makes the second, identical
// call an install. The install prints "installed 2.0", and the whole line ends up in the message,
// which shows that the text comes from the script and not from the stored version.
TEST(UpdateProtocol, ACheckedVersionMakesTheNextActivationAnInstall)
{
    ReleaseRoot release("if [ \"$1\" = check ]; then echo 2.0; else echo installed 2.0; fi");
    UpdateRun task = release.run();
    EXPECT_EQ(startUpdate(task.update, task.scene, false).message,
              said(MessageId::checkingForUpdates));
    ASSERT_TRUE(runUpdateToEnd(task.update));
    EXPECT_EQ(task.update.latestVersion, "2.0");
    EXPECT_EQ(startUpdate(task.update, task.scene, false).message,
              said(MessageId::downloadingUpdate, {textArg("version", "2.0")}));
    EXPECT_TRUE(task.update.installing);
    TaskReport end;
    ASSERT_TRUE(runUpdateToEnd(task.update, 10000, &end));
    EXPECT_EQ(end.message, updatedTo("installed 2.0"));
    EXPECT_EQ(task.update.latestVersion, "");
}

TEST(UpdateStart, AStartWhileOneRunsDoesNothing)
{
    // exec keeps the process id, so the number the shell writes is also that of the sleep that
    // replaces it.
    ReleaseRoot release("echo $$ >\"$(dirname \"$0\")/pid\"\nexec sleep 60");
    UpdateRun task = release.run();
    EXPECT_EQ(startUpdate(task.update, task.scene, false).news, TaskNews::says);
    SDL_Process* running = task.update.process;
    ASSERT_NE(running, nullptr);
    // With a version known, a start that got past the guard would be an install; `installing`
    // staying false shows that the running check was left alone.
    task.update.latestVersion = "9.9";
    const TaskReport again = startUpdate(task.update, task.scene, false);
    EXPECT_EQ(task.update.process, running);
    EXPECT_FALSE(task.update.installing);
    EXPECT_EQ(again.news, TaskNews::none); // the status line stays as it was
    EXPECT_TRUE(isEmpty(again.message));

    // The shutdown's forced kill: reaped, released and forgotten.
    const int pid = waitForPidFile(release.root.path + "/tools/pid");
    // Waiting for the pid file makes sure the script has got that far; a stop before it was
    // written would leave no process id to look up.
    ASSERT_GT(pid, 0);
    stopUpdate(task.update);
    EXPECT_EQ(task.update.process, nullptr);
    EXPECT_EQ(processEntry(pid).state, '\0');
    stopUpdate(task.update); // nothing left to stop
}

// The refusal is only in the report. updateMessage stays empty, unlike with a missing script or
// interpreter, where it holds the same words.
TEST(UpdateStart, ASourceCheckoutOffersNoUpdates)
{
    UpdateRun task;
    task.scene.gameRoot = "/nonexistent";
    EXPECT_EQ(startUpdate(task.update, task.scene, true).news, TaskNews::none);
    const TaskReport report = startUpdate(task.update, task.scene, false);
    EXPECT_EQ(task.update.process, nullptr);
    EXPECT_EQ(report.news, TaskNews::says);
    EXPECT_EQ(report.message, said(MessageId::sourceCheckout));
    EXPECT_TRUE(isEmpty(task.update.updateMessage));
}

// Replaces PATH for the launcher and for SDL's copy of the environment.
struct PathOverride {
    std::string saved;
    explicit PathOverride(const std::string& path)
    {
        const char* old = SDL_getenv("PATH");
        // Copied into a string before PATH is replaced, because the pointer from SDL_getenv need
        // not stay valid after the change.
        saved = old ? old : "";
        SDL_setenv_unsafe("PATH", path.c_str(), 1);
    }
    ~PathOverride()
    {
        SDL_setenv_unsafe("PATH", saved.c_str(), 1);
    }
};

// The version file and the script are both in place, so the interpreter is the one thing lacking:
// the root has none of its own and PATH names an empty directory.
TEST(UpdateStart, NoInterpreterAnywhereSaysSo)
{
    TempDir root;
    writeFile(root.path + "/VERSION", "1\n");
    writeScript(root.path + "/tools/update.py", "echo 1");
    makeDirs(root.path + "/empty-bin");
    // Works until the end of the test. Being declared after `root`, it puts PATH back before the
    // temporary directory is removed.
    PathOverride path(root.path + "/empty-bin");
    UpdateRun task;
    task.scene.gameRoot = root.path;
    task.scene.hasVersionFile = true;

    EXPECT_EQ(startUpdate(task.update, task.scene, true).news, TaskNews::none);
    EXPECT_EQ(task.update.process, nullptr);
    EXPECT_TRUE(isEmpty(task.update.updateMessage));

    // Makes the next start an install, to show that a start refused for lack of Python neither
    // marks an install as running nor loses the version.
    task.update.latestVersion = "2.0";
    const TaskReport report = startUpdate(task.update, task.scene, false);
    EXPECT_EQ(task.update.process, nullptr);
    EXPECT_FALSE(task.update.installing);
    EXPECT_TRUE(isEmpty(task.update.progressLine));
    // Said before anything is started, in words that say what to do.
    EXPECT_EQ(task.update.updateMessage, said(MessageId::noPython));
    EXPECT_EQ(report.news, TaskNews::says);
    EXPECT_EQ(report.message, task.update.updateMessage);
    EXPECT_EQ(task.update.latestVersion, "2.0");
}

// A missing update script is named before anything starts; a start-up
// check says nothing of it.
TEST(UpdateStart, AMissingUpdateScriptIsNamedAndNothingStarts)
{
    // The release root brings an interpreter, so removing the script leaves that as the only
    // reason to refuse.
    ReleaseRoot release("echo 9.9");
    std::remove((release.root.path + "/tools/update.py").c_str());
    UpdateRun task = release.run();
    EXPECT_EQ(startUpdate(task.update, task.scene, true).news, TaskNews::none);
    EXPECT_TRUE(isEmpty(task.update.updateMessage));
    const TaskReport report = startUpdate(task.update, task.scene, false);
    EXPECT_EQ(task.update.process, nullptr);
    EXPECT_EQ(report.message, said(MessageId::scriptMissing, {textArg("name", "tools/update.py")}));
    EXPECT_EQ(task.update.updateMessage, report.message);
    EXPECT_TRUE(release.interpreterArgs().empty()) << "the interpreter never ran";
}

TEST(UpdateStart, WithoutAPrivateInterpreterPython3IsFoundOnThePath)
{
    TempDir root;
    writeFile(root.path + "/VERSION", "1\n");
    // Real Python this time, so the test needs a python3 on the machine's PATH. It prints "verb
    // check" first and the version after it, and only the last line may count.
    writeFile(root.path + "/tools/update.py",
              "import sys\nprint('verb', sys.argv[1])\nprint('4.2.0')\n");
    UpdateRun task;
    task.scene.gameRoot = root.path;
    task.scene.hasVersionFile = true;
    EXPECT_EQ(startUpdate(task.update, task.scene, false).message,
              said(MessageId::checkingForUpdates));
    ASSERT_NE(task.update.process, nullptr) << testing::PrintToString(task.update.updateMessage);
    ASSERT_TRUE(runUpdateToEnd(task.update));
    EXPECT_EQ(task.update.latestVersion, "4.2.0");
}

// An install is refused while a build runs, but a check is not. The two starts differ only in
// latestVersion, which is set for the first and cleared for the second.
TEST(UpdateStart, InstallWaitsForTheBuildButACheckRunsBesideIt)
{
    ReleaseRoot release("echo 5.0");
    writeScript(release.root.path + "/build_game.sh", "exec sleep 60");
    Launcher launcher = release.launcher();
    launcher.isoPath = "disc.iso";
    EXPECT_EQ(startBuildNow(launcher).news, TaskNews::started);
    ASSERT_NE(launcher.build.process, nullptr);
    const Message compiling = building(3000, "compiling");
    // Written by hand so that there is a known line to compare with after the update has run.
    launcher.build.progressLine = compiling;

    launcher.update.latestVersion = "5.0";
    const TaskReport report = startUpdate(launcher.update, updateScene(launcher), false);
    EXPECT_EQ(launcher.update.process, nullptr);
    EXPECT_EQ(report.news, TaskNews::says);
    EXPECT_EQ(report.message, said(MessageId::waitForBuild));
    EXPECT_TRUE(isEmpty(launcher.update.updateMessage));

    launcher.update.latestVersion.clear();
    EXPECT_EQ(startUpdate(launcher.update, updateScene(launcher), false).message,
              said(MessageId::checkingForUpdates));
    ASSERT_NE(launcher.update.process, nullptr);
    EXPECT_FALSE(launcher.update.installing);
    ASSERT_TRUE(runUpdateToEnd(launcher));
    EXPECT_EQ(launcher.update.latestVersion, "5.0");
    // Compared before the cancel below, since cancelling a build empties its progress line.
    EXPECT_EQ(launcher.build.progressLine, compiling);
    EXPECT_EQ(cancelBuild(launcher.build).message, said(MessageId::buildCancelled));
    endStoppingBuilds(launcher.build, 1000); // and released
}

struct LineCase {
    std::string output;
    std::string line;
};

// Spaces and carriage returns at the end of a line are dropped, but leading spaces, tabs on either
// side and a carriage return inside the line stay: "a\n\tb\t\n" gives "\tb\t".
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
    // Trims after each piece, as output arriving bit by bit would be, and checks the bound each
    // time, so a single large piece must be cut as well. `step` must not be 0, or the loop would
    // not advance; a last piece shorter than `step` is fine, as append stops at the end of the
    // text.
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
    // 26 bytes 4000 times, 104000 in all, with 60000 bytes of blank lines below. In the fourth
    // text the last real line lies 60003 bytes before the end, so a cut that only counted bytes
    // could lose it.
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
            // The untrimmed text is the measure: trimming may drop anything except what changes
            // the last non-blank line, however the pieces fall.
            EXPECT_EQ(lastNonBlankLine(throughTail(text, step)), lastNonBlankLine(text));
        }
    }
}

TEST(UpdateOutputTail, LongBlankRunsNeverJoinTwoLines)
{
    // More blanks after a line than the tail keeps, then another line: the
    // earlier line must not end up in front of the later one.
    const std::string text = "7.0.1\n" + repeat(" ", 20000) + "8.0.0\n";
    // In steps of 1000 the tail is trimmed many times while it holds only the first line and
    // blanks; with 65536 all 20012 bytes arrive in one piece.
    for (size_t step : {size_t{1000}, size_t{65536}}) {
        const std::string line = lastNonBlankLine(throughTail(text, step));
        EXPECT_EQ(line.find("7.0.1"), std::string::npos) << step;
        // The later line starts with the long run of spaces, and leading spaces are kept. How many
        // survive the trimming is left open, so they are skipped before comparing.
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
        // 0xC3 is the first byte of the letter; a cut one byte off would leave 0xA9 in front.
        EXPECT_EQ(static_cast<unsigned char>(tail[0]), 0xC3) << step;
    }
}

TEST(UpdateOutput, AGrandchildHoldingThePipeDoesNotDelayTheResult)
{
    // The background sleep inherits the script's output, so the pipe does not reach its end when
    // the script exits.
    ReleaseRoot release("sleep 30 &\necho $! >\"$(dirname \"$0\")/grandchild\"\necho 6.0");
    UpdateRun task = release.run();
    EXPECT_EQ(startUpdate(task.update, task.scene, false).message,
              said(MessageId::checkingForUpdates));
    ASSERT_NE(task.update.process, nullptr);
    // The limit of 20 seconds is shorter than the grandchild's 30, so a task that waited for the
    // pipe to close would fail here.
    ASSERT_TRUE(runUpdateToEnd(task.update, 20000));
    const int grandchild = std::stoi(readFile(release.root.path + "/tools/grandchild"));
    // The result came while the grandchild still held the pipe open (a
    // read to the pipe's end would have waited until it had exited).
    const char state = processEntry(grandchild).state;
    // No entry, a zombie or a dead process would each mean that the grandchild had ended, and the
    // result would then prove nothing.
    EXPECT_TRUE(state != '\0' && state != 'Z' && state != 'X') << "state " << state;
    EXPECT_EQ(task.update.latestVersion, "6.0");
    // The task leaves this process running, so the test ends it itself.
    kill(grandchild, SIGKILL);
}

} // namespace
