// What the disc picker's images are: read off the main thread as rows
// arrive, shown as each answer comes, and read once per image (by path,
// size and modification time), for as long as the launcher runs.
#pragma once

#include <vector>

#include "core/disc_picker.h"
#include "core/disc_record.h"

struct Launcher;
struct DiscTags;

// Starts reading the images among `entries` that are neither known nor
// being read.
void askDiscTags(DiscTags& tags, const std::vector<DiscEntry>& entries);
// Takes the answers that have arrived; true when any did.
bool takeDiscTags(DiscTags& tags);
