// The disc check as the launcher runs it: started for the chosen image
// once the disc reader has said it is an Xbox disc, polled by the task
// table, stopped by another choice, a build or the shutdown. The check
// itself is tasks/disc_check_job.h.
#pragma once

#include <cstdint>

#include "core/message.h"

struct Launcher;

// Starts checking launcher.isoPath when the reader says it is an Xbox disc
// (the job finds whether the game root has a manifest); any check of an
// image chosen before is stopped.
void startDiscCheck(Launcher& launcher);
// Every turn and at the check's answer: takes the answer, reads the
// progress by the clock, and keeps a disc sentence on the status line up
// to date. A build that started stops the check.
void pollDiscCheck(Launcher& launcher);
// When the check's progress is next read, 0 for none.
uint64_t discCheckDeadline(const Launcher& launcher);
// Stops a running check (its answer, if any, stays).
void stopDiscCheck(Launcher& launcher);
// What the check says against a first Build press (still checking,
// damaged, an unknown release); empty when it lets the build go ahead.
Message discCheckBuildWarning(const Launcher& launcher);
