// The release update task.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tasks/task_report.h"

struct Launcher;

// What a Release Check says where there is nothing to update.
constexpr const char* kSourceCheckout =
    "Updates are for the release ZIP; this is a source checkout";

// Starts a check, or an install of the version a check found, or says why
// not; a start-up check says nothing.
[[nodiscard]] TaskReport startUpdate(Launcher& launcher, bool atStartup);
// Reports the check's or the install's result once its child has exited.
[[nodiscard]] TaskReport pollUpdate(Launcher& launcher);
// Shutdown: force-kills a still-running update child, reaps it (waiting at
// most `budgetMs`) and releases it.
void stopUpdate(Launcher& launcher, uint64_t budgetMs = 1000);
