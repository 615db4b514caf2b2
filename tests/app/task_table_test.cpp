// The table of live tasks, shown on a fake task: a job on a thread with a
// deadline of its own, polled when its event comes, stopped at shutdown
// and joined before the shutdown returns.
#include "app/task_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/job.h"
#include "core/launcher.h"
#include "test_support.h"

namespace {

TaskReport noReport(Launcher&)
{
    return {};
}

constexpr TaskPolls kNoPolls{noReport, noReport};

// The fake task's state, outside the launcher (the table's rows are free
// functions, as the real ones are).
struct FakeTask {
    std::shared_ptr<Job<int>> job;
    std::atomic<bool> sawStop{false};
    uint64_t due = 0; // its next moment, 0 for none
    int polls = 0;
    std::vector<std::string> calls;
    uint64_t finishRoom = 0;
};
FakeTask gFake;

void pollFake(Launcher&, const TaskPolls&)
{
    ++gFake.polls;
}

uint64_t fakeDue(const Launcher&, const TurnTimes&, uint64_t)
{
    return gFake.due;
}

void stopFake(Launcher&)
{
    gFake.calls.push_back("stop fake");
    abandonJob(gFake.job);
}

void finishFake(Launcher&, uint64_t remainingMs)
{
    gFake.calls.push_back("finish fake");
    gFake.finishRoom = remainingMs;
}

void stopOther(Launcher&)
{
    gFake.calls.push_back("stop other");
}

void finishOther(Launcher&, uint64_t)
{
    gFake.calls.push_back("finish other");
}

const TaskRow kFakeRows[] = {
    {"fake", userEventBit(kDiscReadCode), pollFake, fakeDue, stopFake, finishFake},
    {"other", 0, nullptr, nullptr, stopOther, finishOther},
};

// A job that runs until it is told to stop.
std::shared_ptr<Job<int>> startUntilStopped()
{
    return startJob<int>(
        [](Job<int>& job) {
            while (!jobStopped(job.core)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            gFake.sawStop = true;
            return 0;
        },
        0, kFolderAnsweredCode);
}

struct DeadlineCase {
    const char* name;
    uint64_t due;
    uint64_t turnStartedAt;
    uint64_t expected;
};

const DeadlineCase kDeadlineCases[] = {
    {"a moment ahead is the next deadline", 5300, 5000, 5300},
    {"a moment the last turn reached was acted on", 4990, 5000, 0},
    {"a task without a moment has none", 0, 5000, 0},
};

} // namespace

TEST(TaskTable, AFakeTasksDeadlineIsTheTablesNext)
{
    Launcher launcher;
    for (const DeadlineCase& c : kDeadlineCases) {
        gFake.due = c.due;
        TurnTimes turn;
        turn.startedAt = c.turnStartedAt;
        EXPECT_EQ(nextTaskDeadline(kFakeRows, launcher, turn, c.turnStartedAt + 1), c.expected)
            << c.name;
    }
    gFake.due = 0;
}

TEST(TaskTable, ATaskIsPolledEveryTurnAndAtItsOwnEventOnly)
{
    Launcher launcher;
    const struct {
        Sint32 code;
        int polls;
    } kCases[] = {{kDiscReadCode, 1}, {kPathCheckedCode, 0}, {kFolderAnsweredCode, 0}};
    for (const auto& c : kCases) {
        gFake.polls = 0;
        pollTasksWokenBy(kFakeRows, launcher, kNoPolls, c.code);
        EXPECT_EQ(gFake.polls, c.polls) << c.code;
    }
    gFake.polls = 0;
    pollTasks(kFakeRows, launcher, kNoPolls);
    EXPECT_EQ(gFake.polls, 1) << "the turn's poll";
}

TEST(TaskTable, ShutdownStopsEveryRowThenFinishesThemAndJoinsTheJob)
{
    Launcher launcher;
    gFake.calls.clear();
    gFake.sawStop = false;
    gFake.job = startUntilStopped();
    ASSERT_NE(gFake.job, nullptr);
    std::weak_ptr<Job<int>> watched = gFake.job;

    stopTasks(kFakeRows, launcher, 5000);

    EXPECT_EQ(gFake.calls,
              (std::vector<std::string>{"stop fake", "stop other", "finish fake", "finish other"}));
    EXPECT_LE(gFake.finishRoom, 5000u);
    EXPECT_GT(gFake.finishRoom, 0u);
    EXPECT_TRUE(gFake.sawStop) << "the job's work read its stop";
    EXPECT_EQ(jobThreadCount(), 0u) << "its thread was joined before shutdown returned";
    EXPECT_TRUE(watched.expired());
}

// Every row of the launcher's own table says what becomes of its task at
// shutdown: a row that neither stops nor waits for anything would be a
// task that outlives the launcher.
TEST(TaskTable, EveryLiveTaskHasAShutdown)
{
    for (const TaskRow& row : taskTable()) {
        EXPECT_TRUE(row.stop != nullptr || row.finish != nullptr) << row.name;
        EXPECT_TRUE(row.poll != nullptr || row.deadline != nullptr || row.stop != nullptr)
            << row.name;
    }
}
