// Looks at the game folder made off the frame: jobs (core/job.h) that
// hand over one answer and wake the frame loop with kFolderAnsweredCode.
// The frame loop takes the answer when it has come and tells a folder that
// does not answer from a slow one by the time it has waited.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/job.h"

template <typename T> using FolderJob = Job<T>;

// Runs `work` on a thread of its own, started at `now` (ticks). nullptr when
// no thread could be had; the caller then decides whether to do the work
// itself.
template <typename T>
std::shared_ptr<FolderJob<T>> startFolderJob(std::function<T()> work, uint64_t now,
                                             void (*dropAnswer)(T&) = nullptr)
{
    return startJob<T>([work = std::move(work)](FolderJob<T>&) { return work(); }, now,
                       kFolderAnsweredCode, dropAnswer);
}

// The answer, once it has come (taken: a second call gives none).
template <typename T> std::optional<T> takeFolderAnswer(FolderJob<T>& job)
{
    return takeAnswer(job);
}

// Whether the job has gone without an answer for kFolderAnswerMs at `now`.
template <typename T> bool folderJobSilent(const FolderJob<T>& job, uint64_t now)
{
    return jobSilent(job, now);
}

// When a job, if it is still without an answer then, is to be reported as
// silent (0 for no job).
template <typename T> uint64_t folderJobSilentAt(const std::shared_ptr<FolderJob<T>>& job)
{
    return job != nullptr ? jobSilentAt(*job) : 0;
}

// Lets go of a job: its answer, whenever it comes, is dropped unseen.
template <typename T> void abandonFolderJob(std::shared_ptr<FolderJob<T>>& job)
{
    abandonJob(job);
}

// For the few steps that must have the answer before they go on (a game
// start, the save at the end): waits for it at most `answerMs`, and lets
// the job go when none came.
template <typename T>
std::optional<T> awaitFolderAnswer(std::shared_ptr<FolderJob<T>>& job,
                                   uint64_t answerMs = kFolderAnswerMs)
{
    std::optional<T> answer = waitForAnswer(*job, answerMs);
    if (answer) {
        job.reset();
    } else {
        abandonFolderJob(job);
    }
    return answer;
}

// Runs `work` off the calling thread and waits for it at most `answerMs`
// (awaitFolderAnswer); without a thread to be had, runs it here. None when
// the folder did not answer in time.
template <typename T>
std::optional<T> answerWithin(std::function<T()> work, uint64_t answerMs = kFolderAnswerMs)
{
    // Awaited here, so never reported silent: no start time is needed.
    std::shared_ptr<FolderJob<T>> job = startFolderJob<T>(work, 0);
    if (job == nullptr) {
        return work();
    }
    return awaitFolderAnswer(job, answerMs);
}
