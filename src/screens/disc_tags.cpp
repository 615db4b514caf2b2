#include "screens/disc_tags.h"

#include "core/launcher.h"
#include "tasks/disc_reads.h"

void askDiscTags(DiscTags& tags, const std::vector<DiscEntry>& entries)
{
    std::vector<std::string> paths;
    for (const DiscEntry& entry : entries) {
        if (entry.isFolder) {
            continue;
        }
        auto known = tags.byPath.find(entry.path);
        if (known != tags.byPath.end() && sameDiscFile(known->second, entry)) {
            continue; // read, or being read, as it is now
        }
        tags.byPath[entry.path] = DiscTag{entry.size, entry.modified, std::nullopt};
        paths.push_back(entry.path);
    }
    if (paths.empty()) {
        return;
    }
    // One read per batch: an image on a drive that stops answering holds
    // only the images of its own batch.
    std::shared_ptr<DiscRead> read = startDiscRead(std::move(paths));
    if (read) {
        tags.reads.push_back(std::move(read));
    }
}

bool takeDiscTags(DiscTags& tags)
{
    bool arrived = false;
    std::vector<DiscReadResult> results;
    std::erase_if(tags.reads, [&](std::shared_ptr<DiscRead>& read) {
        const bool done = takeDiscReads(*read, results);
        if (done) {
            abandonDiscRead(read);
        }
        return done;
    });
    for (DiscReadResult& result : results) {
        auto tag = tags.byPath.find(result.path);
        if (tag != tags.byPath.end()) {
            tag->second.identity = std::move(result.identity);
            arrived = true;
        }
    }
    return arrived;
}
