// The release update task.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct Launcher;

void startUpdate(Launcher& launcher, bool atStartup);
void pollUpdate(Launcher& launcher);
std::string updateStatusText(const Launcher& launcher);
// Shutdown: force-kills a still-running update child, reaps it (waiting at
// most `budgetMs`) and releases it.
void stopUpdate(Launcher& launcher, uint64_t budgetMs = 1000);
