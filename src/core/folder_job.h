// Work on the game folder done off the frame: a folder on a network share or
// a drive that stops answering holds only a thread of its own, never the
// frame loop. The thread is never waited for; the frame loop takes its
// answer when it has come and tells a folder that does not answer from a
// slow one by the time it has waited.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "core/disc_picker.h"

// A job that has not answered in this time is reported as not answering.
constexpr uint64_t kFolderAnswerMs = 2000;
constexpr const char* kFolderNotAnswering = "The game folder is not answering";

// Shared by the frame loop and the job's thread, each holding a reference:
// whichever lets go last frees it, so a thread stuck in the kernel never
// touches freed memory.
template <typename T> struct FolderJob {
    std::mutex mutex;
    std::optional<T> answer;
    bool abandoned = false; // the frame loop let go: nothing is posted
    uint64_t startedAt = 0; // ticks
    // Releases what an answer nobody took holds (a descriptor, say).
    void (*dropAnswer)(T&) = nullptr;

    FolderJob() = default;
    FolderJob(const FolderJob&) = delete;
    FolderJob& operator=(const FolderJob&) = delete;
    ~FolderJob()
    {
        if (answer && dropAnswer != nullptr) {
            dropAnswer(*answer);
        }
    }
};

// Runs `work` on a thread of its own, started at `now` (ticks). nullptr when
// no thread could be had; the caller then decides whether to do the work
// itself.
template <typename T>
std::shared_ptr<FolderJob<T>> startFolderJob(std::function<T()> work, uint64_t now,
                                             void (*dropAnswer)(T&) = nullptr)
{
    auto job = std::make_shared<FolderJob<T>>();
    job->startedAt = now;
    job->dropAnswer = dropAnswer;
    try {
        std::thread([job, work = std::move(work)] {
            T value = work();
            // Posted under the lock, so that once abandonFolderJob has
            // returned no event of this job reaches the queue.
            std::lock_guard<std::mutex> lock(job->mutex);
            job->answer = std::move(value);
            // The event (kFolderAnsweredCode) wakes a loop that waits for
            // events.
            if (!job->abandoned) {
                SDL_Event event;
                SDL_zero(event);
                event.type = SDL_EVENT_USER;
                event.user.code = kFolderAnsweredCode;
                SDL_PushEvent(&event); // not queued: the frame loop polls anyway
            }
            // SDL keeps per-thread data (its error text) for threads it did
            // not start until they say they are done.
            SDL_CleanupTLS();
        }).detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    return job;
}

// The answer, once it has come (taken: a second call gives none).
template <typename T> std::optional<T> takeFolderAnswer(FolderJob<T>& job)
{
    std::lock_guard<std::mutex> lock(job.mutex);
    std::optional<T> answer = std::move(job.answer);
    job.answer.reset();
    return answer;
}

// Whether the job has gone without an answer for kFolderAnswerMs at `now`.
template <typename T> bool folderJobSilent(const FolderJob<T>& job, uint64_t now)
{
    return now >= job.startedAt + kFolderAnswerMs;
}

// When a job, if it is still without an answer then, is to be reported as
// silent (0 for no job): a moment the frame loop must wake for, since no
// event says so.
template <typename T> uint64_t folderJobSilentAt(const std::shared_ptr<FolderJob<T>>& job)
{
    return job != nullptr ? job->startedAt + kFolderAnswerMs : 0;
}

// Lets go of a job: its answer, whenever it comes, is dropped unseen.
template <typename T> void abandonFolderJob(std::shared_ptr<FolderJob<T>>& job)
{
    if (job == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(job->mutex);
        job->abandoned = true;
    }
    job.reset();
}

// For the few steps that must have the answer before they go on (a game
// start, the save at the end): waits for it at most `answerMs`, and lets
// the job go when none came.
template <typename T>
std::optional<T> awaitFolderAnswer(std::shared_ptr<FolderJob<T>>& job,
                                   uint64_t answerMs = kFolderAnswerMs)
{
    const uint64_t until = SDL_GetTicks() + answerMs;
    for (;;) {
        if (std::optional<T> answer = takeFolderAnswer(*job)) {
            job.reset();
            return answer;
        }
        if (SDL_GetTicks() >= until) {
            abandonFolderJob(job);
            return std::nullopt;
        }
        SDL_Delay(1);
    }
}

// Runs `work` off the calling thread and waits for it at most `answerMs`
// (awaitFolderAnswer); without a thread to be had, runs it here. None when
// the folder did not answer in time.
template <typename T>
std::optional<T> answerWithin(std::function<T()> work, uint64_t answerMs = kFolderAnswerMs)
{
    std::shared_ptr<FolderJob<T>> job = startFolderJob<T>(work, SDL_GetTicks());
    if (job == nullptr) {
        return work();
    }
    return awaitFolderAnswer(job, answerMs);
}
