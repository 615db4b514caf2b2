#include "tasks/disc_reads.h"

#include "core/job.h"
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

std::shared_ptr<DiscRead> startDiscRead(std::vector<std::string> paths)
{
    auto read = [paths = std::move(paths)](DiscReadJob& job) {
        for (const std::string& path : paths) {
            if (jobStopped(job.core)) {
                break;
            }
            handPiece(job, DiscReadResult{path, identifyDiscFile(path)});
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
