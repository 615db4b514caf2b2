// Reading what disc images are (tasks/disc_identity.h) as a job
// (core/job.h), so that no frame waits on a slow drive: the stored disc at
// start and the disc picker's rows.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/disc_record.h"

struct DiscReadResult {
    std::string path;
    DiscIdentity identity;
};

// Reads the images at `paths` in order on a thread of its own. Whenever
// results are waiting it posts one SDL_EVENT_USER event with code
// kDiscReadCode, and the main thread takes them with takeDiscReads.
// nullptr when no thread could be had.
struct DiscRead;
std::shared_ptr<DiscRead> startDiscRead(std::vector<std::string> paths);
// Moves the waiting results to the end of `into`; true once every image
// has been read.
bool takeDiscReads(DiscRead& run, std::vector<DiscReadResult>& into);
// Lets go of a run: it reads no further image (the one being read, it
// finishes whenever its drive lets it) and posts nothing more. Dropping
// the last handle does the same.
void abandonDiscRead(std::shared_ptr<DiscRead>& run);
