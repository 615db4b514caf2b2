// What the disc picker's images are: read off the main thread as rows
// arrive, shown as each answer comes, and read once per image (by path,
// size and modification time), for as long as the launcher runs. A row's
// tag says what the disc reader found ("Disc 2", "not Xbox") or, once the
// disc check has kept an answer for the image as it is now, that answer
// ("Disc 2 verified", "damaged").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/disc_picker.h"
#include "core/disc_record.h"

struct Launcher;
struct DiscTags;

// Starts reading the images among `entries` that are neither known nor
// being read; their kept checks are those of `gameRoot`.
void askDiscTags(DiscTags& tags, const std::vector<DiscEntry>& entries,
                 const std::string& gameRoot);
// Takes the answers that have arrived; true when any did.
bool takeDiscTags(DiscTags& tags);
// The disc check of the image at `path` has just answered `kept`: a tag
// read of it before says so from now on (the image is as it was read, or
// the next look at its size and time reads it again).
void noteDiscCheck(DiscTags& tags, const std::string& path, KeptCheck kept);

// The row's tag in `language`: the kept check's answer when there is one,
// else what the image is.
std::string discRowTagText(const DiscIdentity& identity, KeptCheck kept, int32_t language);
// The widest tag of `rows` in `language`, in cells (0 for none): the
// found list's tag column is as wide as its widest tag.
size_t widestDiscTagCells(const std::vector<DiscEntry>& rows, int32_t language);
