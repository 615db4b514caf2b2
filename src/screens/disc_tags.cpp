/*
 * Keeps a tag for each disc image of a list and words it for display. askDiscTags enters blank
 * tags for new or changed images and starts one read for them; takeDiscTags, called repeatedly,
 * collects the answers and files them by path. noteDiscCheck then replaces the kept answer of an
 * image already identified. widestDiscTagCells measures the texts discRowTagText makes, so a
 * column sized by it fits what the rows show.
 */
#include "screens/disc_tags.h"

#include <algorithm>

#include "core/launcher.h"
#include "core/text_cells.h"
#include "tasks/disc_reads.h"
#include "tasks/disc_texts.h"

namespace {

// The kept answers' tags: whole words for a narrow column, "{number}" the
// disc's number as the reader found it.
struct KeptTagDef {
    KeptCheck kept;
    const char* withNumber; // when the image says which disc it is
    const char* bare;       // when it does not
};
constexpr KeptTagDef kKeptTags[] = {
    {KeptCheck::verified, "Disc {number} verified", "verified"},
    {KeptCheck::damaged, "damaged", "damaged"},
    {KeptCheck::unknownRelease, "unknown release", "unknown release"},
};

} // namespace

void askDiscTags(DiscTags& tags, const std::vector<DiscEntry>& entries, const std::string& gameRoot)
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
        // Entered before the read starts, so the next call finds the image here and does not ask
        // again. For a changed file this also drops the identity read from its old content.
        tags.byPath[entry.path] = DiscTag{entry.size, entry.modified, std::nullopt};
        paths.push_back(entry.path);
    }
    if (paths.empty()) {
        return;
    }
    // One read per batch: an image on a drive that stops answering holds
    // only the images of its own batch.
    std::shared_ptr<DiscRead> read = startDiscRead(std::move(paths), gameRoot);
    if (read) {
        tags.reads.push_back(std::move(read));
    }
}

bool takeDiscTags(DiscTags& tags)
{
    bool arrived = false;
    std::vector<DiscReadResult> results;
    // Results of all reads are gathered first and applied below; a read leaves the list once it
    // reports that it is done.
    std::erase_if(tags.reads, [&](std::shared_ptr<DiscRead>& read) {
        const bool done = takeDiscReads(*read, results);
        if (done) {
            abandonDiscRead(read);
        }
        return done;
    });
    for (DiscReadResult& result : results) {
        auto tag = tags.byPath.find(result.path);
        if (tag == tags.byPath.end()) {
            continue;
        }
        // A keptOnly result brings just the kept answer, so an identity read earlier must not be
        // overwritten by it.
        if (!result.keptOnly) {
            tag->second.identity = std::move(result.identity);
        }
        tag->second.kept = result.kept;
        arrived = true;
    }
    return arrived;
}

void noteDiscCheck(DiscTags& tags, const std::string& path, KeptCheck kept)
{
    auto tag = tags.byPath.find(path);
    // Without an identity there is nothing to word a tag from, so the answer is not noted for an
    // image that is unlisted or still being read.
    if (tag != tags.byPath.end() && tag->second.identity) {
        tag->second.kept = kept;
    }
}

std::string discRowTagText(const DiscIdentity& identity, KeptCheck kept, int32_t language)
{
    for (const KeptTagDef& def : kKeptTags) {
        if (def.kept != kept) {
            continue;
        }
        // Number 0 means the image does not say which disc it is. A verified disc 2 takes "Disc
        // {number} verified" and becomes "Disc 2 verified", while number 0 gives "verified".
        if (identity.discNumber == 0) {
            return std::string(translate(language, "tag", def.bare));
        }
        return fillPlaceholders(translate(language, "tag", def.withNumber),
                                {{"number", std::to_string(identity.discNumber)}});
    }
    // A kept answer without a row in kKeptTags is worded from the identity alone.
    return discTagText(identity, language);
}

size_t widestDiscTagCells(const std::vector<DiscEntry>& rows, int32_t language)
{
    // Rows share a few tags: each different one is worded once.
    struct Shape {
        DiscKind kind;
        uint8_t discNumber;
        KeptCheck kept;
        // Points into `rows`, which outlives the shapes, so no identity is copied.
        const DiscIdentity* identity;
    };
    std::vector<Shape> shapes;
    for (const DiscEntry& entry : rows) {
        if (!entry.identity) {
            continue;
        }
        const DiscIdentity& identity = *entry.identity;
        // Rows equal in these three fields are measured once, through the first of them. If the
        // tag text comes to depend on another field, that field must be compared here too, or a
        // wider tag could be missed.
        const bool known = std::any_of(shapes.begin(), shapes.end(), [&](const Shape& shape) {
            return shape.kind == identity.kind && shape.discNumber == identity.discNumber &&
                   shape.kept == entry.kept;
        });
        if (!known) {
            shapes.push_back({identity.kind, identity.discNumber, entry.kept, &identity});
        }
    }
    // Stays 0 when no row has an identity yet.
    size_t widest = 0;
    for (const Shape& shape : shapes) {
        widest = std::max(widest, textCells(discRowTagText(*shape.identity, shape.kept, language)));
    }
    return widest;
}
