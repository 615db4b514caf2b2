// Reading what disc images are (tasks/disc_identity.h) as a job
// (core/job.h), so that no frame waits on a slow drive: the stored disc at
// start and the disc picker's rows, with what a kept disc check says of
// each of the picker's images.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/disc_picker.h"
#include "core/disc_record.h"

// What an image is; or, once every image of the run has been handed
// over, what the disc check kept for one of them (`keptOnly`: then only
// `kept` is news).
struct DiscReadResult {
    std::string path;
    DiscIdentity identity;
    KeptCheck kept = KeptCheck::none;
    bool keptOnly = false;
};

// Reads the images at `paths` in order on a thread of its own. Whenever
// results are waiting it posts one SDL_EVENT_USER event with code
// kDiscReadCode, and the main thread takes them with takeDiscReads.
// With a `gameRoot`, each Xbox image also gets the answer kept for it by
// the disc check of that game root, as a further result once every image
// has been handed over (a game folder that stops answering holds only
// those): the kept file and the port's list are read once for the whole
// run (and only when some image is an Xbox one), then each image costs one
// stat; the image is never read for it.
// nullptr when no thread could be had.
struct DiscRead;
std::shared_ptr<DiscRead> startDiscRead(std::vector<std::string> paths, std::string gameRoot = {});
// Moves the waiting results to the end of `into`; true once every image
// has been read.
bool takeDiscReads(DiscRead& run, std::vector<DiscReadResult>& into);
// Lets go of a run: it reads no further image (the one being read, it
// finishes whenever its drive lets it) and posts nothing more. Dropping
// the last handle does the same.
void abandonDiscRead(std::shared_ptr<DiscRead>& run);
