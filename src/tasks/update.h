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
// The update script, by its path in the game folder.
constexpr const char* kUpdateScriptName = "tools/update.py";
constexpr const char* kNoPythonMessage = "python3 is missing: install Python 3 to update";
constexpr const char* kLatestVersionMessage = "You have the latest version";
// What the update says: its failure (the script's last line, or its exit
// code), an installed or a found version, and a script that could not be
// started, with the system's reason.
std::string updateFailedMessage(const std::string& line, int exitCode);
std::string updatedMessage(const std::string& version);
std::string versionAvailableMessage(const std::string& version);
std::string cannotRunUpdateMessage(std::string_view reason);
// Shutdown: force-kills a still-running update child, reaps it (waiting at
// most `budgetMs`) and releases it.
void stopUpdate(Launcher& launcher, uint64_t budgetMs = 1000);
