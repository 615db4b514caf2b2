// The release update task.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/message.h"
#include "tasks/task_report.h"

#include "core/task_records.h"

// What the update reads of the rest of the launcher when it starts.
struct UpdateScene {
    std::string gameRoot;
    bool hasVersionFile = false; // a release install, not a source checkout
    bool buildRunning = false;   // an install waits for the build
};

// Starts a check, or an install of the version a check found, or says why
// not; a start-up check says nothing.
[[nodiscard]] TaskReport startUpdate(UpdateTask& update, const UpdateScene& scene, bool atStartup);
// Reports the check's or the install's result once its child has exited.
[[nodiscard]] TaskReport pollUpdate(UpdateTask& update);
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
void stopUpdate(UpdateTask& update, uint64_t budgetMs = 1000);
