#include "tasks/disc_reads.h"

#include <mutex>

#include "core/disc_picker.h"
#include "core/util.h"
#include "tasks/disc_identity.h"
#include "tasks/disc_search.h"

struct DiscRead {
    std::mutex mutex;
    std::vector<DiscReadResult> waiting;
    bool ended = false;
    bool wakePosted = false; // an event is queued that the main thread has not answered
    bool abandoned = false;  // the main thread has let go: nothing is read or posted
};

namespace {

void readAll(const std::shared_ptr<DiscRead>& run, const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        {
            std::lock_guard<std::mutex> lock(run->mutex);
            if (run->abandoned) {
                return;
            }
        }
        DiscReadResult result{path, identifyDiscFile(path)};
        // Posted under the lock, so that once abandonDiscRead has returned
        // no event of this run reaches the queue.
        std::lock_guard<std::mutex> lock(run->mutex);
        run->waiting.push_back(std::move(result));
        if (!run->abandoned && !run->wakePosted) {
            run->wakePosted = true;
            postUserEvent(kDiscReadCode); // not queued: the frame loop takes them anyway
        }
    }
    std::lock_guard<std::mutex> lock(run->mutex);
    run->ended = true;
    if (!run->abandoned && !run->wakePosted) {
        run->wakePosted = true;
        postUserEvent(kDiscReadCode); // not queued: the frame loop takes them anyway
    }
}

} // namespace

std::shared_ptr<DiscRead> startDiscRead(std::vector<std::string> paths)
{
    auto run = std::make_shared<DiscRead>();
    if (!startDetached([run, paths = std::move(paths)] { readAll(run, paths); })) {
        return nullptr;
    }
    return run;
}

bool takeDiscReads(DiscRead& run, std::vector<DiscReadResult>& into)
{
    std::lock_guard<std::mutex> lock(run.mutex);
    for (DiscReadResult& result : run.waiting) {
        into.push_back(std::move(result));
    }
    run.waiting.clear();
    run.wakePosted = false;
    return run.ended;
}

void abandonDiscRead(std::shared_ptr<DiscRead>& run)
{
    if (run) {
        std::lock_guard<std::mutex> lock(run->mutex);
        run->abandoned = true;
    }
    run.reset();
}
