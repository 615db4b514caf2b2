// What the tasks report, as the launcher shows it: the status line and the
// selection after a build, and the status line for every kind of report.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/selection.h"
#include "core/launcher.h"
#include "core/rows.h"
#include "message_words.h"
#include "task_helpers.h"
#include "tasks/build.h"
#include "tasks/task_report.h"
#include "test_support.h"

namespace {

const std::string kRunner = "/build/recomp-program/recomp_program_runner";

struct OutcomeCase {
    const char* name;
    std::string body; // the build script after its #! line
    bool builtBefore; // the runner file exists when the build starts
    int32_t tab;
    std::string message;
    bool gameBuilt;
    int32_t row; // where the selection ends up
};

const std::string kMakeRunner = "mkdir -p \"$(dirname \"$0\")/build/recomp-program\" && "
                                "touch \"$(dirname \"$0\")" +
                                kRunner + "\"";
const std::string kComplete = "Build complete. Choose Play (or press F5) to start";

const OutcomeCase kOutcomes[] = {
    {"success with the runner", "echo linking\n" + kMakeRunner, false, 0, kComplete, true, 0},
    {"success without the runner", "echo done", false, 0, kComplete, false, 0},
    {"failure with a reason", "echo step 1\necho 'error: disc unreadable'\nexit 1", false, 0,
     "Build failed: error: disc unreadable", false, 2},
    {"failure already worded", "echo 'Build failed at stage 3'\nexit 2", false, 0,
     "Build failed at stage 3", false, 2},
    {"failure with an empty log", "exit 1", false, 0, "Build failed: the log is empty", false, 2},
    {"failure with a blank log", "printf '  \\n\\r\\n \\n'\nexit 1", false, 0,
     "Build failed: the log is empty", false, 2},
    {"failure whose reason ends a redrawn line",
     "printf 'copy  10%%\\rcopy  99%%\\rerror: disc unreadable\\r'\nexit 1", false, 0,
     "Build failed: error: disc unreadable", false, 2},
    // The reason is kept whole: the footer shortens only the long word.
    {"failure with a long multi-byte reason", "echo 'x" + repeat("é", 40) + "'\nexit 1", false, 0,
     "Build failed: x" + repeat("é", 40), false, 2},
    {"failure on another tab", "echo broken\nexit 1", false, 1, "Build failed: broken", false, 5},
    {"success on another tab", kMakeRunner, false, 3, kComplete, true, 5},
    {"failed rebuild keeps the built game", "echo broken\nexit 4", true, 0, "Build failed: broken",
     true, 2},
};

TEST(BuildOutcome, MessagesBuiltFlagAndMovesOnTheGameTab)
{
    for (const OutcomeCase& c : kOutcomes) {
        SCOPED_TRACE(c.name);
        TempDir root;
        writeScript(root.path + "/build_game.sh", c.body);
        if (c.builtBefore) {
            writeFile(root.path + kRunner, "");
        }
        Launcher launcher;
        launcher.gameRoot = root.path;
        launcher.isoPath = "/games/disc2.iso";
        launcher.gameBuilt = c.builtBefore;
        launcher.tab = c.tab;
        launcher.list.focus = 5;
        launcher.list.scroll = 30;
        launcher.contentFocus = false;
        launcher.statusMessage = plainMessage("before the press");
        const TaskReport start = startBuildNow(launcher);
        EXPECT_EQ(start.news, TaskNews::started);
        showTaskReport(launcher, start);
        ASSERT_NE(launcher.build.process, nullptr) << static_cast<int>(start.message.id);
        EXPECT_EQ(launcher.build.progressLine, "BUILDING 00:00 Starting...");
        EXPECT_EQ(launcher.statusMessage, "");
        launcher.exitConfirm.kind = ConfirmKind::exitDuringBuild;
        launcher.exitConfirm.until = UINT64_MAX;
        TaskReport end;
        ASSERT_TRUE(runBuildToEnd(launcher, 10000, &end));
        EXPECT_EQ(end.news, c.message == kComplete ? TaskNews::buildDone : TaskNews::buildFailed);
        EXPECT_EQ(end.message, c.message);
        showTaskReport(launcher, end);

        EXPECT_EQ(launcher.statusMessage, c.message);
        EXPECT_EQ(launcher.gameBuilt, c.gameBuilt);
        EXPECT_TRUE(isEmpty(launcher.build.progressLine));
        EXPECT_FALSE((launcher.exitConfirm.until != 0));
        EXPECT_EQ(launcher.tab, c.tab);
        EXPECT_EQ(launcher.list.focus, c.row);
        const bool moved = c.tab == 0;
        EXPECT_EQ(launcher.list.scroll, moved ? 0 : 30);
        EXPECT_EQ(launcher.contentFocus, moved);
    }
}

// The status line for each kind of report, over a line that says something.
// On the Game tab, with the second row selected and the rows scrolled.
struct StatusCase {
    TaskReport report;
    const char* status;
    int32_t focus; // the selected row afterwards
    float scroll;
};

const StatusCase kStatusCases[] = {
    {{TaskNews::none, {}}, "the last answer", 1, 30},
    {{TaskNews::started, {}}, "", 1, 30},
    {{TaskNews::says, said(MessageId::buildCancelled)}, "Build cancelled", 1, 30},
    {{TaskNews::says, said(MessageId::checkingForUpdates)}, "Checking for updates", 1, 30},
    {{TaskNews::buildDone, plainMessage("Build complete")}, "Build complete", kStartGamePos, 0},
    {{TaskNews::buildFailed, {MessageId::buildFailedLine, {textArg("line", "broken")}}},
     "Build failed: broken",
     kBuildGamePos,
     0},
};

TEST(TaskReports, TheStatusLineSaysWhatTheTaskSaid)
{
    for (const StatusCase& c : kStatusCases) {
        SCOPED_TRACE(c.status);
        Launcher launcher;
        launcher.statusMessage = plainMessage("the last answer");
        launcher.tab = 0;
        launcher.list.focus = 1;
        launcher.list.scroll = 30;
        showTaskReport(launcher, c.report);
        EXPECT_EQ(launcher.statusMessage, c.status);
        // Only the end of a build moves the selection.
        EXPECT_EQ(launcher.list.focus, c.focus);
        EXPECT_EQ(launcher.list.scroll, c.scroll);
    }
}

// The exit guard armed during a build lapses at its deadline, and at once
// when the build it guards is cancelled.
TEST(ExitGuard, LapsesAtItsDeadlineAndWithTheBuild)
{
    FakeClock clock;
    BuildRoot fixture;
    Launcher& launcher = fixture.launcher;
    ASSERT_TRUE(startWaitingBuild(launcher));
    launcher.exitConfirm = armConfirmation(ConfirmKind::exitDuringBuild, FakeClock::now);
    clock.advance(kConfirmMs - 1);
    lapseConfirmations(launcher);
    EXPECT_TRUE(confirms(launcher.exitConfirm, ConfirmKind::exitDuringBuild, FakeClock::now));
    clock.advance(1);
    lapseConfirmations(launcher);
    EXPECT_EQ(launcher.exitConfirm.until, 0u);

    launcher.exitConfirm = armConfirmation(ConfirmKind::exitDuringBuild, FakeClock::now);
    showTaskReport(launcher, cancelBuild(launcher.build));
    EXPECT_EQ(launcher.exitConfirm.until, 0u) << "nothing is left for a second exit to stop";
    EXPECT_EQ(launcher.statusMessage, "Build cancelled");
}

} // namespace
