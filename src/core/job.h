// The one way the launcher runs work off the frame: a job. Its work runs on
// a thread of its own, so a folder on a network share or a drive that stops
// answering holds only that thread, never the frame loop. The work can read
// a stop flag and report progress; it hands over pieces as it goes (found
// images, places) and one answer at the end. Each hand-over wakes the frame
// loop with an SDL user event, and the frame loop takes what is waiting
// when it polls. A job that has not answered in kFolderAnswerMs is said to
// be silent.
//
// Every job thread is joined: a job that has answered is joined by the
// next start, and endAllJobs stops and joins them all before SDL shuts
// down (and at exit, for a process that never shut down). A thread still stuck in the kernel after
// that bound is left, and is harmless: it holds its own reference to its record, it is abandoned so
// it posts nothing, its work calls no SDL function, and the registry it may still touch is never
// freed.
#pragma once

#include <SDL3/SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/user_events.h"

// A job that has not answered in this time is reported as not answering.
constexpr uint64_t kFolderAnswerMs = 2000;
constexpr const char* kFolderNotAnswering = "The game folder is not answering";
// How long shutdown waits for every job thread to end before it leaves
// the ones stuck in the kernel.
constexpr uint64_t kJobsEndWaitMs = 500;

// The part of a job that does not depend on what it answers: shared by the
// frame loop, the job's thread and the thread registry.
struct JobCore {
    std::mutex mutex;
    // Notified under `mutex` when a piece or the answer is handed over.
    std::condition_variable handed;
    // Set by the frame loop; the work reads it to end early.
    std::atomic<bool> stop{false};
    // How far the work has come, in its own unit (entries looked at, say).
    std::atomic<uint64_t> progress{0};
    // The work has returned and its answer is in (set under `mutex`).
    std::atomic<bool> ended{false};
    bool abandoned = false;  // the frame loop let go: nothing is posted
    bool wakePosted = false; // a wake is queued that the frame loop has not answered
    Sint32 wakeCode = kFolderAnsweredCode;
};

// For a job that hands over only its answer.
struct NoPiece {};

// Shared by the frame loop and the job's thread, each holding a reference:
// whichever lets go last frees it, so a thread stuck in the kernel never
// touches freed memory.
template <typename T, typename Piece = NoPiece> struct Job {
    JobCore core;
    std::optional<T> answer;
    std::vector<Piece> pieces;
    uint64_t startedAt = 0; // the frame loop's ticks; written before the thread starts
    // Releases what an answer nobody took holds (a descriptor, say).
    void (*dropAnswer)(T&) = nullptr;

    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    ~Job()
    {
        if (answer && dropAnswer != nullptr) {
            dropAnswer(*answer);
        }
    }
};

// --- The thread side ---------------------------------------------------------

// Posts the job's wake unless one is waiting or the job was abandoned.
// Called with core.mutex held, so once abandonJobCore has returned no wake
// of this job reaches the queue. A post that failed (a full queue) is
// tried again at the next hand-over.
void wakeFrameLoop(JobCore& core);

inline bool jobStopped(const JobCore& core)
{
    return core.stop.load(std::memory_order_relaxed);
}

inline void setJobProgress(JobCore& core, uint64_t progress)
{
    core.progress.store(progress, std::memory_order_relaxed);
}

template <typename T, typename Piece> void handPiece(Job<T, Piece>& job, Piece piece)
{
    std::lock_guard<std::mutex> lock(job.core.mutex);
    job.pieces.push_back(std::move(piece));
    wakeFrameLoop(job.core);
    job.core.handed.notify_all();
}

// --- Starting, and the registry of threads -----------------------------------

// Runs `body` on a new thread with the quit signals blocked and records the
// thread so that it is joined; false when no thread could be had (or
// while endAllJobs is stopping every job).
bool runOnJobThread(std::shared_ptr<JobCore> core, std::function<void()> body);

// Runs `work` as a job started at `now` (ticks) that wakes the frame loop
// with `wakeCode`. nullptr when no thread could be had; the caller then
// decides whether to do the work itself.
template <typename T, typename Piece = NoPiece>
std::shared_ptr<Job<T, Piece>> startJob(std::type_identity_t<std::function<T(Job<T, Piece>&)>> work,
                                        uint64_t now, Sint32 wakeCode,
                                        std::type_identity_t<void (*)(T&)> dropAnswer = nullptr)
{
    auto job = std::make_shared<Job<T, Piece>>();
    job->startedAt = now;
    job->core.wakeCode = wakeCode;
    job->dropAnswer = dropAnswer;
    std::shared_ptr<JobCore> core(job, &job->core);
    const bool started = runOnJobThread(std::move(core), [job, work = std::move(work)] {
        T value = work(*job);
        std::lock_guard<std::mutex> lock(job->core.mutex);
        job->answer = std::move(value);
        job->core.ended.store(true);
        wakeFrameLoop(job->core);
        job->core.handed.notify_all();
    });
    return started ? job : nullptr;
}

// Lets go of a job: it is asked to stop, and nothing it hands over from
// now on wakes the frame loop. Its thread is still joined (endAllJobs).
void abandonJobCore(JobCore& core);

template <typename T, typename Piece> void abandonJob(std::shared_ptr<Job<T, Piece>>& job)
{
    if (job != nullptr) {
        abandonJobCore(job->core);
    }
    job.reset();
}

// --- The frame loop's side ---------------------------------------------------

// The answer, once it has come (taken: a second call gives none).
template <typename T, typename Piece> std::optional<T> takeAnswer(Job<T, Piece>& job)
{
    std::lock_guard<std::mutex> lock(job.core.mutex);
    std::optional<T> answer = std::move(job.answer);
    job.answer.reset();
    job.core.wakePosted = false;
    return answer;
}

// Moves the waiting pieces to the end of `into`; true once the work has
// ended (every piece is then taken, and the answer is in).
template <typename T, typename Piece> bool takePieces(Job<T, Piece>& job, std::vector<Piece>& into)
{
    std::lock_guard<std::mutex> lock(job.core.mutex);
    for (Piece& piece : job.pieces) {
        into.push_back(std::move(piece));
    }
    job.pieces.clear();
    job.core.wakePosted = false;
    return job.core.ended.load();
}

// Whether the job has gone without an answer for kFolderAnswerMs at `now`.
template <typename T, typename Piece> bool jobSilent(const Job<T, Piece>& job, uint64_t now)
{
    return now >= job.startedAt + kFolderAnswerMs;
}

// When a job, if it is still without an answer then, is to be reported as
// silent: a moment the frame loop must wake for, since no event says so.
template <typename T, typename Piece> uint64_t jobSilentAt(const Job<T, Piece>& job)
{
    return job.startedAt + kFolderAnswerMs;
}

// Waits at most `answerMs` for the answer, on the calling thread (which
// may be another job's: no SDL call is made).
template <typename T, typename Piece>
std::optional<T> waitForAnswer(Job<T, Piece>& job, uint64_t answerMs)
{
    std::unique_lock<std::mutex> lock(job.core.mutex);
    job.core.handed.wait_for(lock, std::chrono::milliseconds(answerMs),
                             [&] { return job.answer.has_value(); });
    std::optional<T> answer = std::move(job.answer);
    job.answer.reset();
    return answer;
}

// --- Wakes and shutdown --------------------------------------------------------

// Jobs post their wakes through `post` from the moment the main thread,
// after SDL_Init, opens them until it closes them before SDL_Quit: a job
// thread never makes a process's first SDL call, and none posts to an SDL
// that is gone. Once closeJobWakes has returned no thread is inside
// `post`.
void openJobWakes(bool (*post)(Sint32 code));
void openJobWakes(); // posting with postUserEvent
void closeJobWakes();

struct JobsEnded {
    size_t joined = 0;
    size_t left = 0; // still in the kernel after the bound
};
// Asks every job to stop, lets go of each, and joins every thread that
// ends within `boundMs`; the rest are left (see the top of this file).
JobsEnded endAllJobs(uint64_t boundMs);
// Threads started and not yet joined.
size_t jobThreadCount();
