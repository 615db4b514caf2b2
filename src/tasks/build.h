// The game build task.
#pragma once

#include <string>
#include <string_view>

struct Launcher;

// The end of every build failure message: where the whole story is.
constexpr std::string_view kSeeBuildLog = " (see private/build.log)";

// Whether the built game's runner file exists under `gameRoot`.
bool runnerExists(const std::string& gameRoot);

void startBuild(Launcher& launcher);
void pollBuild(Launcher& launcher);
// Stops the build child and everything in its process group: the group's
// SIGTERM, then SIGKILL and a reap of the lead process, then SIGKILL for
// whatever is left of the group after a short grace period. No message.
void stopBuild(Launcher& launcher);
void cancelBuild(Launcher& launcher);
std::string readBuildLogTail(const Launcher& launcher);
std::string discStatusText(const Launcher& launcher);

// Whether the os-release file at `path` has a line that is exactly
// "ID=steamos"; a file that cannot be read means no.
bool isSteamOS(const std::string& path);
// The last non-blank line of a piece of build log, trailing spaces, carriage
// returns and line feeds dropped, as a terminal shows it: the text after
// its last carriage return.
std::string lastLogLine(std::string_view bytes);
