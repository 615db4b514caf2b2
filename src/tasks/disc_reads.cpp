#include "tasks/disc_reads.h"

#include "core/job.h"
#include "tasks/disc_check_job.h"
#include "tasks/disc_check_keep.h"
#include "tasks/disc_identity.h"

// A job that hands over each image's identity as a piece; its answer only
// marks the end.
using DiscReadJob = Job<bool, DiscReadResult>;

// The main thread's handle: dropping it lets the job go.
struct DiscRead {
    std::shared_ptr<DiscReadJob> job;
    ~DiscRead()
    {
        abandonJob(job);
    }
};

namespace {

// The game root's kept checks and the hash of its list, read at the first
// Xbox image of a run.
struct KeptChecks {
    std::string gameRoot; // empty: nothing is looked up
    bool read = false;
    bool usable = false; // a list that parses, and answers kept for it
    DiscHash manifest;
    std::vector<KeptDiscCheck> answers;
};

void readKeptChecks(KeptChecks& kept)
{
    kept.read = true;
    kept.answers = readKeptDiscChecks(kept.gameRoot + "/" + kKeptDiscChecksFile);
    if (kept.answers.empty()) {
        return; // the list is not read for nothing
    }
    // A list that cannot be used checks nothing, so what was kept for it
    // says nothing either.
    const DiscManifestLoad manifest = loadDiscManifest(kept.gameRoot + "/" + kDiscManifestFile);
    kept.usable = manifest.present && manifest.error == 0 &&
                  manifest.parse.problem == DiscManifestProblem::none;
    kept.manifest = manifest.hash;
}

// What the check kept for the Xbox image at `path` as it is now: one stat.
KeptCheck lookUpKept(KeptChecks& kept, const std::string& path)
{
    if (kept.gameRoot.empty()) {
        return KeptCheck::none;
    }
    if (!kept.read) {
        readKeptChecks(kept);
    }
    DiscCheckKey key;
    if (!kept.usable || discCheckKeyOf(path, kept.manifest, &key) != 0) {
        return KeptCheck::none;
    }
    const std::optional<DiscCheckAnswer> answer = findKeptDiscCheck(kept.answers, key);
    return answer ? keptCheckOf(answer->kind) : KeptCheck::none;
}

} // namespace

std::shared_ptr<DiscRead> startDiscRead(std::vector<std::string> paths, std::string gameRoot)
{
    auto read = [paths = std::move(paths), gameRoot = std::move(gameRoot)](DiscReadJob& job) {
        // Every tag first, then what the check kept: a game folder that
        // stops answering holds only the kept answers, not the tags.
        std::vector<std::string> xbox;
        for (const std::string& path : paths) {
            if (jobStopped(job.core)) {
                return true;
            }
            DiscReadResult result{path, identifyDiscFile(path)};
            if (result.identity.kind == DiscKind::xbox) {
                xbox.push_back(path);
            }
            handPiece(job, std::move(result));
        }
        KeptChecks kept;
        kept.gameRoot = gameRoot;
        for (const std::string& path : xbox) {
            if (jobStopped(job.core)) {
                break;
            }
            DiscReadResult result{path, {}, lookUpKept(kept, path)};
            if (result.kept != KeptCheck::none) {
                result.keptOnly = true;
                handPiece(job, std::move(result));
            }
        }
        return true;
    };
    std::shared_ptr<DiscReadJob> job =
        startJob<bool, DiscReadResult>(std::move(read), 0, kDiscReadCode);
    if (job == nullptr) {
        return nullptr;
    }
    auto run = std::make_shared<DiscRead>();
    run->job = std::move(job);
    return run;
}

bool takeDiscReads(DiscRead& run, std::vector<DiscReadResult>& into)
{
    return takePieces(*run.job, into);
}

void abandonDiscRead(std::shared_ptr<DiscRead>& run)
{
    if (run != nullptr) {
        abandonJob(run->job);
    }
    run.reset();
}
