// The release update task.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/message.h"
#include "tasks/task_report.h"

struct Launcher;

// Starts a check, or an install of the version a check found, or says why
// not; a start-up check says nothing.
[[nodiscard]] TaskReport startUpdate(Launcher& launcher, bool atStartup);
// Reports the check's or the install's result once its child has exited.
[[nodiscard]] TaskReport pollUpdate(Launcher& launcher);
// The update script, by its path in the game folder.
constexpr const char* kUpdateScriptName = "tools/update.py";
// What the update says: its failure (the script's last line, or its exit
// code), an installed or a found version, and a script that could not be
// started, with the system's reason.
Message updateFailedMessage(const std::string& line, int exitCode);
Message updatedMessage(const std::string& version);
Message versionAvailableMessage(const std::string& version);
Message cannotRunUpdateMessage(std::string_view reason);
// Shutdown: force-kills a still-running update child, reaps it (waiting at
// most `budgetMs`) and releases it.
void stopUpdate(Launcher& launcher, uint64_t budgetMs = 1000);
