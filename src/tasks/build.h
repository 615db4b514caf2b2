// The game build task.
#pragma once

#include <string>

struct Launcher;

void startBuild(Launcher& launcher);
void pollBuild(Launcher& launcher);
void cancelBuild(Launcher& launcher);
std::string readBuildLogTail(const Launcher& launcher);
std::string discStatusText(const Launcher& launcher);
