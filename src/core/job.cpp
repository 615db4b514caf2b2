#include "core/job.h"

#include <cstdlib>
#include <system_error>
#include <thread>

#include <unistd.h>

#include "core/signals.h"
#include "core/util.h"

namespace {

struct JobThread {
    std::thread thread;
    std::shared_ptr<JobCore> core;
};

// The registry of job threads and the wake post. Made once and never
// freed: a thread left in the kernel at shutdown may still start a look of
// its own or post (and find posting closed) after main has returned.
struct JobRegistry {
    std::mutex threadsMutex;
    std::vector<JobThread> threads;
    bool ending = false; // endAllJobs is stopping every job: none starts
    std::mutex wakeMutex;
    bool (*post)(Sint32) = nullptr;
};

JobRegistry& registry()
{
    static JobRegistry* const kRegistry = new JobRegistry;
    return *kRegistry;
}

// Joins the threads whose work has ended; called with threadsMutex held.
// Such a thread has only its last few instructions left, so the join is
// short.
void joinEnded(std::vector<JobThread>& threads)
{
    std::erase_if(threads, [](JobThread& entry) {
        if (!entry.core->ended.load()) {
            return false;
        }
        if (entry.thread.get_id() == std::this_thread::get_id()) {
            return false; // a job's own thread never joins itself
        }
        entry.thread.join();
        return true;
    });
}

// The process whose threads the registry holds: a child forked from it
// has none of them, and must not wait for their copies.
pid_t gThreadsOwner = 0;

// A process that ends without the launcher's shutdown (a test, a start
// that failed) still joins its job threads, or leaves the stuck ones.
void endJobsAtExit()
{
    if (getpid() == gThreadsOwner) {
        endAllJobs(kJobsEndWaitMs);
    }
}

} // namespace

void wakeFrameLoop(JobCore& core)
{
    if (core.abandoned || core.wakePosted) {
        return;
    }
    JobRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.wakeMutex);
    core.wakePosted = r.post != nullptr && r.post(core.wakeCode);
}

bool runOnJobThread(std::shared_ptr<JobCore> core, std::function<void()> body)
{
    static const bool kEndsAtExit = [] {
        gThreadsOwner = getpid();
        return std::atexit(endJobsAtExit) == 0;
    }();
    (void)kEndsAtExit;
    JobRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.threadsMutex);
    joinEnded(r.threads);
    if (r.ending) {
        return false;
    }
    bool started = false;
    // The thread starts with the quit signals blocked, so that only the
    // main thread takes them (a handler that runs on a worker would wake
    // nobody).
    startWithQuitSignalsBlocked([&] {
        try {
            r.threads.push_back({std::thread(std::move(body)), std::move(core)});
            started = true;
        } catch (const std::system_error&) {
            started = false;
        }
    });
    return started;
}

void abandonJobCore(JobCore& core)
{
    std::lock_guard<std::mutex> lock(core.mutex);
    core.abandoned = true;
    core.stop.store(true);
}

void openJobWakes(bool (*post)(Sint32 code))
{
    JobRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.wakeMutex);
    r.post = post;
}

void openJobWakes()
{
    openJobWakes([](Sint32 code) { return postUserEvent(code); });
}

void closeJobWakes()
{
    JobRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.wakeMutex);
    r.post = nullptr;
}

JobsEnded endAllJobs(uint64_t boundMs)
{
    JobRegistry& r = registry();
    std::vector<JobThread> threads;
    {
        std::lock_guard<std::mutex> lock(r.threadsMutex);
        r.ending = true;
        threads = std::move(r.threads);
        r.threads.clear();
    }
    for (JobThread& entry : threads) {
        abandonJobCore(*entry.core);
    }
    // A job may have started a look of its own just before `ending` was
    // set: it is in the registry again and is taken with the rest.
    {
        std::lock_guard<std::mutex> lock(r.threadsMutex);
        for (JobThread& entry : r.threads) {
            abandonJobCore(*entry.core);
            threads.push_back(std::move(entry));
        }
        r.threads.clear();
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    JobsEnded ended;
    for (JobThread& entry : threads) {
        while (!entry.core->ended.load() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (entry.core->ended.load()) {
            entry.thread.join();
            ++ended.joined;
        } else {
            // Stuck in the kernel: left with its own reference to its
            // record, abandoned, posting nothing.
            entry.thread.detach();
            ++ended.left;
        }
    }
    std::lock_guard<std::mutex> lock(r.threadsMutex);
    r.ending = false;
    return ended;
}

size_t jobThreadCount()
{
    JobRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.threadsMutex);
    return r.threads.size();
}
