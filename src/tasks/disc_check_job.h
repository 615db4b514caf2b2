// The disc check of the chosen image as a job (core/job.h): the manifest
// is read, the kept result looked up (one stat of the image) and, when
// there is none, every listed file hashed, all on the job's thread, so a
// drive that stops answering holds only that thread. The frame reads the
// check's progress by the clock, at most every kDiscCheckShowMs, so what
// the player sees of it changes at most twice a second; the job posts
// only its answer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/failure.h"
#include "core/job.h"
#include "core/message.h"
#include "tasks/disc_check.h"
#include "tasks/disc_check_keep.h"

// The port's list of the disc's files, in the game root.
constexpr const char* kDiscManifestFile = "tools/disc-manifest.txt";
// How often the frame reads a running check's progress.
constexpr uint64_t kDiscCheckShowMs = 500;
// A check whose progress has not moved in this long is waiting on a drive
// that does not answer.
constexpr uint64_t kDiscCheckSilentMs = kFolderAnswerMs;
// The time left is said once the check has read for this long (the rate
// before is mostly the drive's start).
constexpr uint64_t kDiscCheckRateAfterMs = 1000;

// What the job answers.
struct DiscCheckOutcome {
    // False when the game root has no manifest (nothing is checked) or one
    // that cannot be used (said on standard error by the app).
    bool checked = false;
    DiscCheckAnswer answer;
    bool fromKept = false; // the answer was kept from an earlier check
    // The image and the manifest are as they were for the check this one
    // follows (DiscCheckRun::before): that check goes on, or its answer
    // stands, and this one read nothing of the image.
    bool sameAsBefore = false;
    // Why a manifest that is there could not be used; empty when it could.
    std::string manifestProblem;
    // Why an answer worth keeping could not be written under private/.
    std::optional<Failure> keepFailure;
};

using DiscCheckJob = Job<DiscCheckOutcome>;

// What the job's thread and the frame share while it runs.
struct DiscCheckShared {
    DiscCheckProgress progress;
    // Set once a usable manifest is read and the image is to be checked:
    // from then on the check is said.
    std::atomic<bool> checking{false};
    // The image's and the manifest's key as the check found them before
    // reading (written once, before `keyed` is set).
    DiscCheckKey key;
    std::atomic<bool> keyed{false};
};

// The frame's handle on one check of one image. The job's thread holds its
// own references to the job and to `progress`, so a check left stuck in
// the kernel touches nothing the frame has freed.
struct DiscCheckRun {
    std::string path;                  // the image checked
    std::shared_ptr<DiscCheckJob> job; // nullptr once answered or stopped
    std::shared_ptr<DiscCheckShared> shared;
    std::optional<DiscCheckOutcome> outcome; // once answered
    bool stopped = false;                    // let go of before it answered

    // What the frame last read of the progress (every kDiscCheckShowMs).
    uint64_t startedAt = 0;
    uint64_t readAt = 0;       // when it was read last
    uint64_t done = 0;         // bytes hashed then
    uint64_t total = 0;        // bytes to hash then (0: the release is not known yet)
    uint64_t movedAt = 0;      // when the progress last moved
    bool checking = false;     // a manifest was read: the check is under way
    uint64_t rateFrom = 0;     // when the first bytes to hash were known
    uint64_t doneFrom = 0;     // the bytes hashed then
    bool silent = false;       // no progress in kDiscCheckSilentMs: the drive does not answer
    Message shown;             // the status line this check last put up (the app's)
    bool problemsSaid = false; // the app said what went wrong beside the answer

    // The check of the same image this one may carry on: while this one
    // has not yet found whether the image and the manifest are unchanged,
    // `before` goes on and is what the player sees; then this run either
    // hands back to it (an answer with sameAsBefore) or checks afresh and
    // lets it go.
    std::shared_ptr<DiscCheckRun> before;
};

// Starts checking the image at `imagePath` against the manifest of
// `gameRoot`, keeping its result in the game root's kept checks. A run
// without a job (no thread to be had) is stopped from the start. With
// `before` (a check of the same path, running or answered), the job first
// compares the image's key with the one `before` checked: the same key
// answers sameAsBefore at once, another stops `before` and checks.
std::shared_ptr<DiscCheckRun> startDiscCheckRun(const std::string& gameRoot,
                                                const std::string& imagePath, uint64_t now,
                                                std::shared_ptr<DiscCheckRun> before = nullptr);
// Takes the answer once it has come, and reads the progress when
// kDiscCheckShowMs has passed since the last read. True when what the
// player sees of the check may have changed.
bool pollDiscCheckRun(DiscCheckRun& run, uint64_t now);
// The next moment the frame must read the progress, 0 for none (answered
// or stopped).
uint64_t discCheckRunDeadline(const DiscCheckRun& run);
// Raises the stop flag and lets go of the job (and of `before`'s): the reading ends within
// about kDiscCheckPollMs plus one piece's read, or, on a drive that hangs,
// whenever the drive answers (nothing is posted then).
void stopDiscCheckRun(DiscCheckRun& run);
// Still checking: neither answered nor stopped, and a manifest was read.
bool discCheckRunning(const DiscCheckRun& run);

// The percentage shown of a running check (0 while the release is not
// known), and the time left in milliseconds, once it can be said.
uint64_t discCheckPercent(const DiscCheckRun& run);
std::optional<uint64_t> discCheckTimeLeftMs(const DiscCheckRun& run);

// The disc sentence while a check has something to say of `name` (the
// image's file name) whose reader's phrase is `what`: checking, verified,
// damaged, an unknown release, a drive that does not answer, or a check
// that could not read the image. None when it says nothing (no manifest,
// stopped). Its forms, longest first: the screen shows the first that fits.
std::vector<Message> discCheckSentences(const DiscCheckRun& run, const std::string& name,
                                        const std::string& what);
// The answer to a first Build press that the check gives: still checking
// (unless the drive does not answer), damaged, an unknown release. Empty
// when the check has no objection.
Message discCheckWarning(const DiscCheckRun& run, const std::string& name);
