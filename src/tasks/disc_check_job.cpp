/*
 * Checks a chosen disc image on a job's thread and turns what it finds into the words the frame
 * shows. startDiscCheckRun gives the thread copies of what it needs; the thread writes its
 * progress into the atomics of DiscCheckShared, and pollDiscCheckRun copies them into the frame's
 * DiscCheckRun and takes the answer. Sentences, warning, percentage and time left are worked out
 * from that copy, so they are no newer than the last poll. A run may carry an earlier one in
 * `before`; until the new thread begins a check of its own, polling and wording pass through to
 * that one.
 */
#include "tasks/disc_check_job.h"

#include <cstring>

#include "tasks/disc_check_keep.h"

namespace {

// The check this job may carry on, as its thread sees it.
struct CheckBefore {
    // Copies of the earlier run's pointers, made when the job starts, so this thread can use them
    // while the frame resets that run's own.
    std::shared_ptr<const DiscCheckShared> shared;
    std::shared_ptr<DiscCheckJob> job; // nullptr once it answered
};

// Whether the image and the manifest still have the key `before` checked;
// the key found is published either way.
bool sameAsBefore(const std::string& imagePath, const DiscHash& manifest, DiscCheckShared& shared,
                  const CheckBefore& before)
{
    DiscCheckKey key;
    // A failed stat leaves `keyed` unset, so a later run that follows this one finds no key to
    // match and checks afresh.
    if (discCheckKeyOf(imagePath, manifest, &key) != 0) {
        return false; // the check says why it cannot read the image
    }
    shared.key = key;
    // Pairs with the acquire load below, made by a later run's thread on this same object: whoever
    // sees `keyed` true also sees the whole key. If `before` has not got that far yet, the image
    // counts as changed.
    shared.keyed.store(true, std::memory_order_release);
    return before.shared != nullptr && before.shared->keyed.load(std::memory_order_acquire) &&
           before.shared->key == key;
}

// The job's work: everything that touches the drive or the game folder.
DiscCheckOutcome runDiscCheck(const std::string& gameRoot, const std::string& imagePath,
                              const std::atomic<bool>& stop, DiscCheckShared& shared,
                              const CheckBefore& before)
{
    DiscCheckOutcome outcome;
    const DiscManifestLoad manifest = loadDiscManifest(gameRoot + "/" + kDiscManifestFile);
    if (!manifest.present) {
        return outcome;
    }
    if (manifest.error != 0) {
        outcome.manifestProblem = std::strerror(manifest.error);
        return outcome;
    }
    if (manifest.parse.problem != DiscManifestProblem::none) {
        outcome.manifestProblem = discManifestProblemName(manifest.parse.problem);
        if (manifest.parse.line != 0) { // 0: the problem is the whole text's
            outcome.manifestProblem += " on line " + std::to_string(manifest.parse.line);
        }
        return outcome;
    }
    outcome.checked = true;
    // Returns with `checking` still false, which is what keeps `before` in place: pollDiscCheckRun
    // drops it as soon as it sees that flag set.
    if (sameAsBefore(imagePath, manifest.hash, shared, before)) {
        outcome.sameAsBefore = true;
        return outcome;
    }
    // Relaxed is enough, since the frame reads no plain data on the strength of this flag; the
    // figures it reads beside it are atomics themselves.
    shared.checking.store(true, std::memory_order_relaxed);
    if (before.job != nullptr) {
        // The image changed since: the check before reads no more of it.
        before.job->core.stop.store(true, std::memory_order_relaxed);
    }
    outcome.answer = checkDiscKept(imagePath, manifest, gameRoot + "/" + kKeptDiscChecksFile, stop,
                                   &shared.progress, &outcome.fromKept, &outcome.keepFailure);
    return outcome;
}

// The progress as the frame reads it at `now`.
void readProgress(DiscCheckRun& run, uint64_t now)
{
    // Three separate loads are no single snapshot, so `done` and `total` may belong to slightly
    // different moments; discCheckPercent and discCheckTimeLeftMs allow for `done` beyond `total`.
    const bool checking = run.shared->checking.load(std::memory_order_relaxed);
    const uint64_t done = run.shared->progress.done.load(std::memory_order_relaxed);
    const uint64_t total = run.shared->progress.total.load(std::memory_order_relaxed);
    // The comparisons need the previous reading, so they must come before the fields are
    // overwritten. `checking` turning true counts as movement too and restarts the silence clock.
    if (checking != run.checking || done != run.done || total != run.total) {
        run.movedAt = now;
    }
    // Bytes already hashed at this reading become the rate's starting point and so are left out of
    // it.
    if (total != 0 && run.total == 0) {
        run.rateFrom = now;
        run.doneFrom = done;
    }
    run.checking = checking;
    run.done = done;
    run.total = total;
    run.readAt = now;
    run.silent = now - run.movedAt >= kDiscCheckSilentMs;
}

// Why an image could not be checked, in the system's words where it gave some.
std::string problemReason(const DiscCheckAnswer& answer)
{
    switch (answer.problem) {
    case DiscCheckProblem::openFailed:
    case DiscCheckProblem::readFailed:
        // strerror(0) would describe a success, hence the fixed words. A later call may reuse
        // strerror's buffer, so the text is returned as a string of its own.
        return answer.error != 0 ? std::strerror(answer.error) : "read error";
    case DiscCheckProblem::notRegular:
        return "not a regular file";
    case DiscCheckProblem::notXbox:
        return "no Xbox file system";
    case DiscCheckProblem::tooLarge:
        return "its file system is too large to check";
    case DiscCheckProblem::none:
        break;
    }
    return "read error";
}

// `none` shares the sentence of `differs`, so a damaged answer without a fault still gets one.
MessageId damagedSentenceOf(DiscFileFault fault)
{
    switch (fault) {
    case DiscFileFault::missing:
        return MessageId::discDamagedMissing;
    case DiscFileFault::wrongSize:
        return MessageId::discDamagedSize;
    case DiscFileFault::cutOff:
        return MessageId::discDamagedCutOff;
    case DiscFileFault::differs:
    case DiscFileFault::none:
        break;
    }
    return MessageId::discDamagedDiffers;
}

} // namespace

std::shared_ptr<DiscCheckRun> startDiscCheckRun(const std::string& gameRoot,
                                                const std::string& imagePath, uint64_t now,
                                                std::shared_ptr<DiscCheckRun> before)
{
    auto run = std::make_shared<DiscCheckRun>();
    run->path = imagePath;
    CheckBefore checkBefore;
    if (before != nullptr) {
        // Both pointers are copied before the move below empties `before`.
        checkBefore = {before->shared, before->job};
        run->before = std::move(before);
    }
    run->shared = std::make_shared<DiscCheckShared>();
    run->startedAt = now;
    // Counting from the start puts the first progress read at now + 500 ms and measures silence
    // even before anything has moved.
    run->readAt = now;
    run->movedAt = now;
    // The lambda captures this pointer rather than the run, so the run can be freed while the
    // thread is still stuck in a read.
    std::shared_ptr<DiscCheckShared> shared = run->shared;
    run->job = startJob<DiscCheckOutcome>(
        [gameRoot, imagePath, shared, checkBefore](DiscCheckJob& job) {
            return runDiscCheck(gameRoot, imagePath, job.core.stop, *shared, checkBefore);
        },
        now, kDiscCheckedCode);
    run->stopped = run->job == nullptr;
    // The caller gets the earlier handle back and the new run is dropped. With no earlier run, the
    // new one is returned with neither job nor answer, and polling it changes nothing.
    if (run->stopped && run->before != nullptr) {
        return std::move(run->before); // no thread to compare with: the check before goes on
    }
    return run;
}

bool pollDiscCheckRun(DiscCheckRun& run, uint64_t now)
{
    bool changed = false;
    if (run.before != nullptr) {
        // Shown until this run knows whether the image is the same.
        changed = pollDiscCheckRun(*run.before, now);
        // Comes ahead of taking the answer, so a check that starts and ends between two polls
        // still drops `before` and shows its own answer at once.
        if (run.shared->checking.load(std::memory_order_relaxed)) {
            stopDiscCheckRun(*run.before);
            run.before.reset();
            changed = true;
        }
    }
    // After an answer of sameAsBefore, later polls end here: this job is gone, while `before` is
    // still polled above.
    if (run.job == nullptr) {
        return changed;
    }
    if (std::optional<DiscCheckOutcome> outcome = takeAnswer(*run.job)) {
        run.outcome = std::move(*outcome);
        run.job.reset(); // ended: its thread is joined by the next start or at shutdown
        run.silent = false;
        return true;
    }
    // With readAt at 1000, a poll at 1499 skips the read and one at 1500 makes it.
    if (now < run.readAt + kDiscCheckShowMs) {
        return changed;
    }
    // Reported as a change even when the bytes stood still, since `silent` can turn true without
    // any figure moving.
    readProgress(run, now);
    return true;
}

uint64_t discCheckRunDeadline(const DiscCheckRun& run)
{
    const uint64_t own = run.job != nullptr ? run.readAt + kDiscCheckShowMs : 0;
    const uint64_t before = run.before != nullptr ? discCheckRunDeadline(*run.before) : 0;
    // 0 means no deadline and must not win as the smaller number: own 0 and before 1700 give 1700,
    // 1500 and 1700 give 1500, 1500 and 0 give 1500.
    return own == 0 || (before != 0 && before < own) ? before : own;
}

void stopDiscCheckRun(DiscCheckRun& run)
{
    if (run.before != nullptr) {
        stopDiscCheckRun(*run.before);
        run.before.reset();
    }
    // A run that has answered has no job left, so it keeps its outcome and is not marked stopped.
    if (run.job != nullptr) {
        abandonJob(run.job);
        run.stopped = true;
    }
}

bool discCheckRunning(const DiscCheckRun& run)
{
    if (run.before != nullptr) {
        return discCheckRunning(*run.before);
    }
    return run.job != nullptr && run.checking;
}

uint64_t discCheckPercent(const DiscCheckRun& run)
{
    if (run.total == 0) {
        return 0;
    }
    // 100% only once the answer is in.
    const uint64_t percent = run.done >= run.total ? 99 : run.done * 100 / run.total;
    // The share is rounded down: 5 of 8 bytes give 62.
    return percent > 99 ? 99 : percent;
}

std::optional<uint64_t> discCheckTimeLeftMs(const DiscCheckRun& run)
{
    // `done` must have grown since the rate began, or the division below would be by zero.
    if (run.total == 0 || run.readAt < run.rateFrom + kDiscCheckRateAfterMs ||
        run.done <= run.doneFrom) {
        return std::nullopt;
    }
    const uint64_t spentMs = run.readAt - run.rateFrom;
    const uint64_t hashed = run.done - run.doneFrom;
    const uint64_t left = run.total > run.done ? run.total - run.done : 0;
    // Whole seconds, rounded up, so the last second still says 0:01.
    const long double ms = static_cast<long double>(left) * spentMs / hashed;
    // With 400 bytes hashed in 3000 ms and 600 left, ms is 4500, and (4500 + 999) / 1000 * 1000
    // gives 5000. Floating point keeps bytes times milliseconds from overflowing 64 bits.
    return (static_cast<uint64_t>(ms) + 999) / 1000 * 1000;
}

std::vector<Message> discCheckSentences(const DiscCheckRun& run, const std::string& name,
                                        const std::string& what)
{
    // Has to come first: an outcome with sameAsBefore holds no answer of its own, so the words
    // must come from the run that checked the image.
    if (run.before != nullptr) {
        return discCheckSentences(*run.before, name, what);
    }
    if (discCheckRunning(run)) {
        if (run.silent) {
            return {{MessageId::driveNotAnswering, {nameArg("name", name)}}};
        }
        const std::optional<uint64_t> left = discCheckTimeLeftMs(run);
        if (!left) {
            return {{MessageId::discCheckPercent,
                     {nameArg("name", name), numberArg("percent", discCheckPercent(run))}}};
        }
        return {{MessageId::discCheckProgress,
                 {nameArg("name", name), numberArg("percent", discCheckPercent(run)),
                  durationArg("left", *left)}}};
    }
    // A missing manifest and an unusable one both leave `checked` false, so neither gives a
    // sentence here.
    if (!run.outcome || !run.outcome->checked) {
        return {};
    }
    const DiscCheckAnswer& answer = run.outcome->answer;
    switch (answer.kind) {
    case DiscCheckKind::verified:
        return {{MessageId::discVerified, {nameArg("name", name), textArg("what", what)}},
                {MessageId::discVerifiedShort, {nameArg("name", name)}}};
    case DiscCheckKind::damaged:
        return {
            {damagedSentenceOf(answer.fault),
             {nameArg("name", name), nameArg("file", answer.file)}},
            {MessageId::discDamagedShort, {nameArg("name", name), nameArg("file", answer.file)}},
            {MessageId::discDamagedBare, {nameArg("file", answer.file)}}};
    case DiscCheckKind::unknownRelease:
        return {{MessageId::discUnknownRelease, {nameArg("name", name), textArg("what", what)}},
                {MessageId::discUnknownReleaseShort, {nameArg("name", name)}}};
    case DiscCheckKind::unreadable:
        return {{MessageId::discCheckUnreadable,
                 {nameArg("name", name), textArg("reason", problemReason(answer))}}};
    case DiscCheckKind::stopped:
        break;
    }
    return {};
}

Message discCheckWarning(const DiscCheckRun& run, const std::string& name)
{
    if (run.before != nullptr) {
        return discCheckWarning(*run.before, name);
    }
    if (discCheckRunning(run)) {
        // A drive that does not answer is no evidence against the image:
        // the build goes ahead as for an image that cannot be read.
        if (run.silent) {
            return {};
        }
        return {MessageId::discWarnStillChecking,
                {nameArg("name", name), numberArg("percent", discCheckPercent(run))}};
    }
    if (!run.outcome || !run.outcome->checked) {
        return {};
    }
    const DiscCheckAnswer& answer = run.outcome->answer;
    if (answer.kind == DiscCheckKind::damaged) {
        return {MessageId::discWarnDamaged, {nameArg("file", answer.file)}};
    }
    if (answer.kind == DiscCheckKind::unknownRelease) {
        return {MessageId::discWarnUnknownRelease, {}};
    }
    // Verified, unreadable and stopped answers raise no objection.
    return {};
}
