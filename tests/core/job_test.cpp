#include "core/job.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "core/signals.h"
#include "test_support.h"

namespace {

// A wake post that counts its calls and fails as many of the first ones as
// a case asks (a full event queue).
std::atomic<int> gPosts{0};
std::atomic<int> gFailuresLeft{0};

bool countedPost(Sint32)
{
    ++gPosts;
    if (gFailuresLeft > 0) {
        --gFailuresLeft;
        return false;
    }
    return true;
}

// Wakes open on the counting post for one test; every job is ended after.
struct CountedWakes {
    explicit CountedWakes(int failures = 0)
    {
        gPosts = 0;
        gFailuresLeft = failures;
        openJobWakes(countedPost);
    }
    ~CountedWakes()
    {
        endAllJobs(kJobsEndWaitMs);
        closeJobWakes();
    }
};

// Steps on a job with no thread behind it: p hands over a piece, t takes
// the pieces, a abandons the job, c closes the wakes.
struct WakeCase {
    const char* name;
    int failedPosts;
    const char* steps;
    int posts;
};

const WakeCase kWakeCases[] = {
    {"one wake stands for every piece behind it", 0, "ppp", 1},
    {"a failed wake is tried again at the next piece", 1, "pp", 2},
    {"a wake that went through is not repeated after a failed one", 1, "ppp", 2},
    {"a take lets the next piece wake again", 0, "ptp", 2},
    {"an abandoned job wakes nobody", 0, "ap", 0},
    {"closed wakes post nothing", 0, "cp", 0},
};

} // namespace

TEST(JobWakes, PostAsTheCaseSays)
{
    for (const WakeCase& c : kWakeCases) {
        CountedWakes wakes(c.failedPosts);
        Job<bool, int> job;
        std::vector<int> taken;
        for (const char* step = c.steps; *step != '\0'; ++step) {
            switch (*step) {
            case 'p':
                handPiece(job, 7);
                break;
            case 't':
                takePieces(job, taken);
                break;
            case 'a':
                abandonJobCore(job.core);
                break;
            case 'c':
                closeJobWakes();
                break;
            }
        }
        EXPECT_EQ(gPosts.load(), c.posts) << c.name;
    }
}

TEST(JobThreads, HandOverPiecesAndAnswerAndAreJoined)
{
    CountedWakes wakes;
    auto job = startJob<int, int>(
        [](Job<int, int>& j) {
            handPiece(j, 1);
            handPiece(j, 2);
            return 42;
        },
        0, kDiscReadCode);
    ASSERT_NE(job, nullptr);
    std::vector<int> pieces;
    ASSERT_TRUE(waitUntil([&] { return takePieces(*job, pieces); }));
    EXPECT_EQ(pieces, (std::vector<int>{1, 2}));
    EXPECT_EQ(takeAnswer(*job), std::optional<int>(42));
    EXPECT_EQ(takeAnswer(*job), std::nullopt) << "an answer is taken once";
    EXPECT_GE(gPosts.load(), 1);
    const JobsEnded ended = endAllJobs(kJobsEndWaitMs);
    EXPECT_EQ(ended.joined, 1u);
    EXPECT_EQ(ended.left, 0u);
}

TEST(JobThreads, WorkSeesTheStopOfAnAbandonedJobAndWakesNobody)
{
    CountedWakes wakes;
    auto job = startJob<int>(
        [](Job<int>& j) {
            while (!jobStopped(j.core)) {
                setJobProgress(j.core, j.core.progress.load() + 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return 1;
        },
        0, kFolderAnsweredCode);
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(waitUntil([&] { return job->core.progress.load() > 0; }));
    std::weak_ptr<Job<int>> watched = job;
    abandonJob(job);
    const JobsEnded ended = endAllJobs(10000);
    EXPECT_EQ(ended.joined, 1u);
    EXPECT_EQ(ended.left, 0u);
    EXPECT_TRUE(watched.expired()) << "the joined thread let go of its record";
    EXPECT_EQ(gPosts.load(), 0) << "its answer came after it was let go";
}

// The open of a FIFO that nobody writes waits in the kernel for a writer:
// a read that hangs as one on a dead share does.
TEST(JobThreads, AJobStoppedAtShutdownWhileItWaitsOnAHungReadIsLeftHarmless)
{
    TempDir dir;
    const std::string fifo = dir.path + "/hung";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    CountedWakes wakes;
    std::shared_ptr<Job<int>> job = startJob<int>(
        [fifo](Job<int>& j) {
            setJobProgress(j.core, 1);
            const int fd = open(fifo.c_str(), O_RDONLY); // waits for a writer
            char byte = 0;
            const int got = fd >= 0 ? static_cast<int>(read(fd, &byte, 1)) : -1;
            if (fd >= 0) {
                close(fd);
            }
            return got;
        },
        0, kFolderAnsweredCode);
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(waitUntil([&] { return job->core.progress.load() == 1; }));
    std::weak_ptr<Job<int>> watched = job;
    job.reset(); // the launcher's handle goes with the launcher

    const JobsEnded ended = endAllJobs(100);
    EXPECT_EQ(ended.left, 1u);
    EXPECT_EQ(ended.joined, 0u);
    EXPECT_EQ(jobThreadCount(), 0u);
    EXPECT_FALSE(watched.expired()) << "the stuck thread's own reference keeps its record";

    // The kernel lets go: the thread finishes its work on its own record,
    // posts nothing, and frees the record as the last one to hold it.
    const int writer = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "x", 1), 1);
    close(writer);
    EXPECT_TRUE(waitUntil([&] { return watched.expired(); }));
    EXPECT_EQ(gPosts.load(), 0);
}

TEST(JobThreads, BeginWithTheQuitSignalsBlocked)
{
    CountedWakes wakes;
    auto job = startJob<sigset_t>(
        [](Job<sigset_t>&) {
            sigset_t mask;
            sigemptyset(&mask);
            pthread_sigmask(SIG_BLOCK, nullptr, &mask);
            return mask;
        },
        0, kFolderAnsweredCode);
    ASSERT_NE(job, nullptr);
    const std::optional<sigset_t> mask = waitForAnswer(*job, 10000);
    ASSERT_TRUE(mask.has_value());
    for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
        EXPECT_EQ(sigismember(&*mask, signal), 1) << signal;
    }
    sigset_t own;
    pthread_sigmask(SIG_BLOCK, nullptr, &own);
    EXPECT_EQ(sigismember(&own, SIGTERM), 0) << "the starting thread keeps its mask";
}

// Real signals, sent one at a time to the thread that takes them, each
// only after the last one was taken: a signal that lands between a read
// of the flag and its clearing is lost unless the take is one exchange.
TEST(TakeQuitSignal, NoSignalIsLostWhileTheLoopTakesOne)
{
    installQuitSignals();
    constexpr int kSignals = 20000;
    std::atomic<int> taken{0};
    std::atomic<bool> lost{false};
    const pthread_t taker = pthread_self();
    std::thread sender([&] {
        for (int i = 0; i < kSignals && !lost; ++i) {
            pthread_kill(taker, i % 2 == 0 ? SIGTERM : SIGINT);
            // The taker answers within microseconds; seconds mean it never
            // will. (No SDL here: this thread would make the first call.)
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (taken.load() <= i && !lost) {
                if (std::chrono::steady_clock::now() >= until) {
                    lost = true;
                }
                std::this_thread::yield();
            }
        }
    });
    while (taken.load() < kSignals && !lost) {
        const int signal = takeQuitSignal();
        if (signal != 0) {
            EXPECT_TRUE(signal == SIGTERM || signal == SIGINT) << signal;
            ++taken;
        }
    }
    sender.join();
    EXPECT_FALSE(lost) << "signal " << taken.load() + 1 << " was lost";
    EXPECT_EQ(takeQuitSignal(), 0);
}
